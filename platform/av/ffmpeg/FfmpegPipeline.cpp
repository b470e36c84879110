// The decoder module: the FFmpeg side of a MediaSource, built as a module
// of its own and loaded by the first play (see MediaDecoder.h).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
#include <mutex>
#include <utility>

#include "platform/av/MediaDecoder.h"
#include "platform/av/MediaSourceReader.h"
#include "platform/av/ffmpeg/FfmpegPicture.h"

namespace av {
namespace {

// Pictures decoded ahead of the play position: enough to ride out a busy
// moment, few enough that 1080p frames stay within tens of megabytes.
constexpr size_t kMaxPictures = 8;
constexpr double kDecodeAhead = 0.3;          // seconds of video decoded past the play position
constexpr size_t kMaxPacketBytes = 64 << 20;  // compressed media held ahead
constexpr double kProgressStep = 0.1;         // seconds of newly read media worth a report
constexpr double kTimeSlack = kPictureTimeSlack;

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

struct Decoder {
    int stream = -1;
    AVRational timeBase{0, 1};
    std::unique_ptr<AVCodecContext, CodecFreer> context;
    explicit operator bool() const { return context != nullptr; }
};

Decoder openDecoder(AVFormatContext* format, AVMediaType type) {
    Decoder decoder;
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format, type, -1, -1, &codec, 0);
    if (index < 0 || !codec) return decoder;
    std::unique_ptr<AVCodecContext, CodecFreer> context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), format->streams[index]->codecpar) < 0) return decoder;
    context->thread_count = 0;  // as many as the machine has, as ffmpeg itself decodes
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return decoder;
    decoder.stream = index;
    decoder.timeBase = format->streams[index]->time_base;
    decoder.context = std::move(context);
    return decoder;
}

}  // namespace

namespace {

// The FFmpeg side of one source, living on the reader thread only.
class Pipeline {
public:
    Pipeline(MediaSource::Reader& reader, const LoadOptions& options, const MediaSource::Callbacks& callbacks)
        : reader_(reader), options_(options), callbacks_(callbacks) {}

    bool open(const std::string& url);
    void run();

private:
    MediaError failure(int code, MediaError::Code kind) const;
    bool wantsPictures(double playhead) const;
    bool wantsPackets(double playhead, bool needPacket) const;
    void readPacket();
    void decode(const AVPacket* packet);
    void drain();
    void receiveFrames(Decoder& decoder);
    void keepPicture(AVFrame* frame, const Decoder& decoder);
    void seek(double target, uint64_t id);
    void finishSeek();
    void report(bool always);

    MediaSource::Reader& reader_;
    const LoadOptions& options_;
    const MediaSource::Callbacks& callbacks_;
    std::unique_ptr<AVFormatContext, FormatCloser> format_;
    Decoder video_, audio_;
    double start_ = 0;  // first timestamp of the stream, in seconds
    std::deque<PacketPtr> packets_;
    size_t packetBytes_ = 0;
    bool endOfInput_ = false;
    bool failed_ = false;
    bool drained_ = false;
    std::optional<std::pair<double, uint64_t>> seeking_;
    double reportedEnd_ = -1;
};

MediaError Pipeline::failure(int code, MediaError::Code kind) const {
    // Only our interrupt callback makes FFmpeg give up with AVERROR_EXIT, and a
    // cancelled reader reports nothing; the flag alone would miss an exit that
    // surfaces one read later, from the I/O context's sticky error.
    if (code == AVERROR_EXIT || reader_.timedOut)
        return {MediaError::kDomain, MediaError::TimedOut, "timed out: " + errorText(code)};
    return {MediaError::kDomain, kind, errorText(code)};
}

bool Pipeline::open(const std::string& url) {
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) return false;
    raw->interrupt_callback = {&MediaSource::Reader::interrupted, &reader_};
    reader_.armDeadline(options_.openTimeout);
    int rc = avformat_open_input(&raw, url.c_str(), nullptr, nullptr);  // frees raw when it fails
    if (rc < 0) {
        if (!reader_.cancelled) callbacks_.failed(failure(rc, MediaError::CannotOpen));
        return false;
    }
    format_.reset(raw);
    rc = avformat_find_stream_info(format_.get(), nullptr);
    if (rc < 0) {
        if (!reader_.cancelled) callbacks_.failed(failure(rc, MediaError::CannotOpen));
        return false;
    }
    // The decoders start their own threads, which take the name of the
    // thread that starts them.
    pthread_setname_np(pthread_self(), "media-decoder");
    video_ = openDecoder(format_.get(), AVMEDIA_TYPE_VIDEO);
    audio_ = openDecoder(format_.get(), AVMEDIA_TYPE_AUDIO);
    pthread_setname_np(pthread_self(), "media-reader");
    if (!video_ && !audio_) {
        callbacks_.failed({MediaError::kDomain, MediaError::NoPlayableStream, "no audio or video it can decode"});
        return false;
    }
    MediaSource::Info info;
    if (format_->start_time != AV_NOPTS_VALUE) start_ = format_->start_time / double(AV_TIME_BASE);
    info.duration =
        format_->duration > 0 ? format_->duration / double(AV_TIME_BASE) : std::numeric_limits<double>::infinity();
    info.hasVideo = bool(video_);
    info.hasAudio = bool(audio_);
    if (video_) {
        info.width = video_.context->width;
        info.height = video_.context->height;
    }
    callbacks_.ready(info);
    return true;
}

void Pipeline::run() {
    for (;;) {
        double playhead;
        std::optional<std::pair<double, uint64_t>> seekRequest;
        {
            std::lock_guard lock(reader_.mutex);
            if (reader_.stopping) return;
            playhead = reader_.playhead;
            seekRequest = std::exchange(reader_.pendingSeek, std::nullopt);
        }
        if (seekRequest) {
            seek(seekRequest->first, seekRequest->second);
            continue;
        }
        const bool needPictures = wantsPictures(playhead);
        if (needPictures && !packets_.empty()) {
            decode(packets_.front().get());
            packetBytes_ -= packets_.front()->size;
            packets_.pop_front();
            continue;
        }
        if ((needPictures || !video_) && packets_.empty() && (endOfInput_ || failed_) && !drained_) {
            drain();
            continue;
        }
        if (wantsPackets(playhead, needPictures)) {
            readPacket();
            continue;
        }
        std::unique_lock lock(reader_.mutex);
        reader_.wake.wait_for(lock, std::chrono::milliseconds(50),
                              [&] { return reader_.stopping || reader_.pendingSeek || reader_.playhead != playhead; });
    }
}

bool Pipeline::wantsPictures(double playhead) const {
    if (seeking_) return true;
    if (!video_) return !packets_.empty();  // audio alone is decoded as it arrives
    std::lock_guard lock(reader_.mutex);
    if (reader_.pictures.size() >= kMaxPictures) return false;
    return reader_.pictures.empty() || reader_.pictures.back()->time() < playhead + kDecodeAhead;
}

bool Pipeline::wantsPackets(double playhead, bool needPacket) const {
    if (endOfInput_ || failed_) return false;
    if (needPacket && packets_.empty()) return true;
    std::lock_guard lock(reader_.mutex);
    return reader_.progress.bufferedEnd < playhead + options_.forwardBuffer && packetBytes_ < kMaxPacketBytes;
}

void Pipeline::readPacket() {
    PacketPtr packet(av_packet_alloc());
    reader_.armDeadline(options_.readTimeout);
    const int rc = av_read_frame(format_.get(), packet.get());
    if (reader_.cancelled) return;
    // A plain read that ran short reports the end of input and leaves the
    // cause in the I/O context.
    const int ioError = format_->pb ? format_->pb->error : 0;
    if (rc == AVERROR_EOF && ioError >= 0) {
        endOfInput_ = true;
        std::lock_guard lock(reader_.mutex);
        reader_.progress.endOfStream = true;
    } else if (rc < 0) {
        failed_ = true;
        std::lock_guard lock(reader_.mutex);
        reader_.progress.readError = failure(rc == AVERROR_EOF ? ioError : rc, MediaError::ReadFailed);
    } else {
        const int index = packet->stream_index;
        if (index != video_.stream && index != audio_.stream) return;
        const AVRational base = format_->streams[index]->time_base;
        const int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (stamp != AV_NOPTS_VALUE) {
            const double end = (stamp + std::max<int64_t>(packet->duration, 0)) * av_q2d(base) - start_;
            std::lock_guard lock(reader_.mutex);
            reader_.progress.bufferedEnd = std::max(reader_.progress.bufferedEnd, end);
        }
        packetBytes_ += packet->size;
        packets_.push_back(std::move(packet));
        report(false);
        return;
    }
    report(true);
}

void Pipeline::decode(const AVPacket* packet) {
    Decoder* decoder = packet->stream_index == video_.stream ? &video_ : &audio_;
    // A damaged packet costs its own frames only; the stream goes on.
    if (avcodec_send_packet(decoder->context.get(), packet) < 0) return;
    receiveFrames(*decoder);
}

void Pipeline::drain() {
    for (Decoder* decoder : {&video_, &audio_}) {
        if (!*decoder) continue;
        avcodec_send_packet(decoder->context.get(), nullptr);
        receiveFrames(*decoder);
    }
    drained_ = true;
    if (seeking_) finishSeek();
    report(true);
}

void Pipeline::receiveFrames(Decoder& decoder) {
    for (;;) {
        AVFrame* frame = av_frame_alloc();
        if (avcodec_receive_frame(decoder.context.get(), frame) < 0) {
            av_frame_free(&frame);
            return;
        }
        if (&decoder == &audio_) {
            std::lock_guard lock(reader_.mutex);
            reader_.progress.audioSamplesDecoded += frame->nb_samples;
            av_frame_free(&frame);
        } else {
            keepPicture(frame, decoder);
        }
    }
}

void Pipeline::keepPicture(AVFrame* frame, const Decoder& decoder) {
    const int64_t stamp = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    const double time = stamp == AV_NOPTS_VALUE ? 0 : stamp * av_q2d(decoder.timeBase) - start_;
    {
        std::lock_guard lock(reader_.mutex);
        ++reader_.progress.videoFramesDecoded;
    }
    // An exact seek shows nothing before its target.
    if (seeking_ && time < seeking_->first - kTimeSlack) {
        av_frame_free(&frame);
        return;
    }
    auto picture = std::make_shared<FfmpegPicture>(frame, time);
    bool first;
    {
        std::lock_guard lock(reader_.mutex);
        auto& pictures = reader_.pictures;
        first = pictures.empty();
        pictures.push_back(std::move(picture));
        while (pictures.size() >= 2 && pictures[1]->time() <= reader_.playhead + kTimeSlack) pictures.pop_front();
    }
    // A paused player learns of the picture it can show now.
    if (seeking_) {
        finishSeek();
    } else if (first) {
        report(true);
    }
}

void Pipeline::seek(double target, uint64_t id) {
    const int64_t stamp = static_cast<int64_t>((target + start_) * AV_TIME_BASE);
    reader_.armDeadline(options_.readTimeout);
    // The key frame at or before the target; decoding then runs up to it.
    if (avformat_seek_file(format_.get(), -1, std::numeric_limits<int64_t>::min(), stamp, stamp, 0) < 0)
        av_seek_frame(format_.get(), -1, stamp, AVSEEK_FLAG_BACKWARD);
    packets_.clear();
    packetBytes_ = 0;
    for (Decoder* decoder : {&video_, &audio_})
        if (*decoder) avcodec_flush_buffers(decoder->context.get());
    endOfInput_ = failed_ = drained_ = false;
    seeking_ = std::make_pair(target, id);
    {
        std::lock_guard lock(reader_.mutex);
        reader_.pictures.clear();
        reader_.playhead = target;
        reader_.progress.bufferedStart = reader_.progress.bufferedEnd = target;
        reader_.progress.endOfStream = false;
        reader_.progress.readError.reset();
    }
    reportedEnd_ = -1;
    if (!video_) finishSeek();
}

void Pipeline::finishSeek() {
    {
        std::lock_guard lock(reader_.mutex);
        reader_.progress.seekDone = seeking_->second;
    }
    seeking_.reset();
    report(true);
}

void Pipeline::report(bool always) {
    double end;
    {
        std::lock_guard lock(reader_.mutex);
        end = reader_.progress.bufferedEnd;
    }
    if (!always && end < reportedEnd_ + kProgressStep) return;
    reportedEnd_ = end;
    callbacks_.progressed();
}

// Opens the URL and runs the pipeline on the reader thread.
void runSource(MediaSource::Reader& reader, const std::string& url, const LoadOptions& options,
               const MediaSource::Callbacks& callbacks) {
    // Failures reach the item as errors; FFmpeg's own complaints about damaged
    // input would only fill the console.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    Pipeline pipeline(reader, options, callbacks);
    if (pipeline.open(url)) pipeline.run();
}

}  // namespace
}  // namespace av

extern "C" const av::MediaDecoder* korvanta_media_decoder() {
    static const av::MediaDecoder decoder{&av::runSource};
    return &decoder;
}
