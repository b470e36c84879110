#include "engine/tools/mp4tool/Mp4Handler.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

#include "engine/core/common/ByteOrder.h"
#include "engine/core/common/LogScope.h"
#include "engine/tools/mp4tool/Audio.h"
#include "engine/tools/mp4tool/Mp4BoxWriter.h"
#include "engine/tools/mp4tool/Video.h"

namespace tools::mp4tool {
namespace {

using namespace core::common::log_names;

constexpr LogScope kMp4HandlerLog{"tools::mp4tool::Mp4Handler"};

constexpr uint32_t kSecondsFrom1904To1970 = 2082844800u;
constexpr int64_t kBoxHeaderSize = 8;
constexpr int64_t kBytesReservedPerSample = 8;  // its `stsz` entry and room for `stss`
constexpr int64_t kFixedHeaderArea = 1016;
constexpr uint32_t kVideoTrackId = 1;
constexpr uint32_t kAudioTrackId = 2;

// A Baseline profile, level 2.1 parameter set pair, for streams that carried
// no SPS and PPS together.
constexpr uint8_t kDefaultAvcConfig[] = {0x01, 0x42, 0xC0, 0x15, 0xFF, 0xE1, 0x00, 0x1A, 0x67, 0x42, 0xC0,
                                         0x15, 0xD9, 0x41, 0xE0, 0x8E, 0x9A, 0x80, 0x80, 0x80, 0xA0, 0x00,
                                         0x00, 0x03, 0x00, 0x20, 0x00, 0x00, 0x03, 0x03, 0xD1, 0xE2, 0xC5,
                                         0xCB, 0x01, 0x00, 0x04, 0x68, 0xC9, 0x23, 0xC8};
// AAC-LC, 44100 Hz, stereo.
constexpr uint8_t kDefaultAudioConfig[] = {0x12, 0x10};

// Durations and rates are stored as unsigned 32-bit, truncated towards zero.
uint32_t toU32(double value) {
    if (!(value > 0)) return 0;
    if (value >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

std::string audioConfigOf(const Track& audio) {
    if (audio.config.length > 0) return audio.config.bytes();
    return std::string(reinterpret_cast<const char*>(kDefaultAudioConfig), sizeof(kDefaultAudioConfig));
}

// Copies a track's samples into the writer's store, each with its offset in
// the track's chunk; `bytes` is the chunk's running size.
void appendSamples(const std::vector<MediaTag>& source, std::vector<MediaTag>& store, int64_t& bytes) {
    for (const MediaTag& sample : source) {
        MediaTag& copy = store.emplace_back(sample);
        copy.offset = bytes;
        copy.size = static_cast<int64_t>(copy.data.size());
        bytes += copy.size;
    }
}

}  // namespace

Mp4Handler::Mp4Handler() = default;

bool Mp4Handler::writeMp4(const MediaInfo& hint, const Track& audioSource, const Track& videoSource,
                          std::string& output) {
    audio_ = Track{{}, Audio::defaultInfo(), {}};
    video_ = Track{{}, Video::defaultInfo(), {}};
    error_.clear();
    videoBytes_ = audioBytes_ = videoChunkOffset_ = audioChunkOffset_ = 0;
    creationTime_ = modificationTime_ = static_cast<uint32_t>(std::time(nullptr)) + kSecondsFrom1904To1970;
    collectSamples(audioSource, videoSource);
    if (video_.samples.empty() || audio_.samples.empty()) {
        error_ = video_.samples.empty() ? "no video samples" : "no audio samples";
        kMp4HandlerLog(kLogError, "Cannot write mp4: %s", error_.c_str());
        return false;
    }
    if (video_.info.timescale <= 0) video_.info.timescale = 1000;
    if (audio_.info.timescale <= 0) audio_.info.timescale = 44100;
    applyHint(hint);
    spreadAudioOverVideo();

    auto sampleCount = static_cast<int64_t>(video_.samples.size() + audio_.samples.size());
    headerSize_ = kBytesReservedPerSample * sampleCount + kFixedHeaderArea;
    mdatPayloadSize_ = videoBytes_ + audioBytes_;
    placeChunks();
    std::string header = writeHeaderBoxes();
    // The area must also hold the `free` and `mdat` headers. Few samples
    // with long decoder configurations or many key samples can need more
    // than the reserve gives; the area then grows to fit.
    auto needed = static_cast<int64_t>(header.size()) + 2 * kBoxHeaderSize;
    if (needed > headerSize_) {
        kMp4HandlerLog(kLogInfo, "Header area grows from %lld to %lld bytes", static_cast<long long>(headerSize_),
                       static_cast<long long>(needed));
        headerSize_ = needed;
        placeChunks();
        header = writeHeaderBoxes();
    }
    if (headerSize_ + mdatPayloadSize_ > std::numeric_limits<uint32_t>::max()) {
        error_ = "segment too large for 32-bit offsets";
        kMp4HandlerLog(kLogError, "Cannot write mp4: %s", error_.c_str());
        return false;
    }

    output.assign(static_cast<size_t>(headerSize_ + mdatPayloadSize_), '\0');
    std::memcpy(output.data(), header.data(), header.size());
    uint8_t* at = reinterpret_cast<uint8_t*>(output.data());
    auto freeSize = static_cast<uint32_t>(headerSize_ - kBoxHeaderSize - static_cast<int64_t>(header.size()));
    core::common::WriteBigEndian32(at + header.size(), freeSize);
    std::memcpy(at + header.size() + 4, "free", 4);
    core::common::WriteBigEndian32(at + headerSize_ - kBoxHeaderSize,
                                   static_cast<uint32_t>(kBoxHeaderSize + mdatPayloadSize_));
    std::memcpy(at + headerSize_ - 4, "mdat", 4);
    copySampleData(output);
    return true;
}

void Mp4Handler::collectSamples(const Track& audioSource, const Track& videoSource) {
    if (!audio_.info.present && audioSource.info.present) audio_.info = audioSource.info;
    if (audio_.config.length == 0 && audioSource.config.length > 0) audio_.config = audioSource.config;
    audio_.info.duration = audioSource.info.duration;
    appendSamples(audioSource.samples, audio_.samples, audioBytes_);
    if (!video_.info.present && videoSource.info.present) video_.info = videoSource.info;
    if (video_.config.length == 0 && videoSource.config.length > 0) video_.config = videoSource.config;
    video_.info.duration = videoSource.info.duration;
    appendSamples(videoSource.samples, video_.samples, videoBytes_);
}

void Mp4Handler::applyHint(const MediaInfo& hint) {
    if (hint.width >= 1) video_.info.width = hint.width;
    if (hint.height >= 1) video_.info.height = hint.height;
    if (hint.duration > 0) video_.info.duration = hint.duration;
}

// Audio samples get one uniform delta so that the track spans the video
// duration, rounded up to whole deltas.
void Mp4Handler::spreadAudioOverVideo() {
    auto count = static_cast<double>(audio_.samples.size());
    double delta = std::ceil(video_.info.duration * audio_.info.timescale / video_.info.timescale / count);
    audio_.info.duration = count * delta;
}

void Mp4Handler::placeChunks() {
    videoChunkOffset_ = headerSize_;
    audioChunkOffset_ = headerSize_ + videoBytes_;
}

std::string Mp4Handler::writeHeaderBoxes() {
    std::string header;
    Mp4BoxWriter w(header);
    writeFtyp(w);
    writeMoov(w);
    return header;
}

void Mp4Handler::copySampleData(std::string& output) {
    int64_t at = headerSize_;
    for (auto* samples : {&video_.samples, &audio_.samples}) {
        for (MediaTag& sample : *samples) {
            std::memcpy(output.data() + at, sample.data.data(), sample.data.size());
            sample.offset = at;
            at += static_cast<int64_t>(sample.data.size());
        }
    }
}

void Mp4Handler::writeFtyp(Mp4BoxWriter& w) {
    size_t box = w.beginBox("ftyp");
    w.fourCc("isom");
    w.u32(1);
    w.fourCc("isom");
    w.endBox(box);
}

void Mp4Handler::writeMoov(Mp4BoxWriter& w) {
    size_t box = w.beginBox("moov");
    writeMvhd(w);
    writeTrak(w, true);
    writeTrak(w, false);
    w.endBox(box);
}

void Mp4Handler::writeMvhd(Mp4BoxWriter& w) {
    size_t box = w.beginBox("mvhd");
    w.u32(0);
    w.u32(creationTime_);
    w.u32(modificationTime_);
    w.u32(static_cast<uint32_t>(video_.info.timescale));
    w.u32(toU32(video_.info.duration));
    w.u32(0x00010000);  // rate 1.0
    w.u16(0x0100);      // volume 1.0
    w.zeros(10);
    writeMatrix(w);
    w.zeros(24);
    w.u32(3);  // next track id
    w.endBox(box);
}

void Mp4Handler::writeMatrix(Mp4BoxWriter& w) {
    for (uint32_t value : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u}) w.u32(value);
}

void Mp4Handler::writeTrak(Mp4BoxWriter& w, bool isVideo) {
    size_t box = w.beginBox("trak");
    writeTkhd(w, isVideo);
    writeMdia(w, isVideo);
    w.endBox(box);
}

void Mp4Handler::writeTkhd(Mp4BoxWriter& w, bool isVideo) {
    size_t box = w.beginBox("tkhd");
    w.u32(1);  // track enabled
    w.u32(creationTime_);
    w.u32(modificationTime_);
    w.u32(isVideo ? kVideoTrackId : kAudioTrackId);
    w.u32(0);
    w.u32(isVideo ? toU32(video_.info.duration) : audioDurationInMovieUnits());
    w.zeros(8);
    w.u16(0);  // layer
    w.u16(0);  // alternate group
    w.u16(isVideo ? 0 : 0x0100);
    w.u16(0);
    writeMatrix(w);
    w.u32(isVideo ? static_cast<uint32_t>(video_.info.width) << 16 : 0);
    w.u32(isVideo ? static_cast<uint32_t>(video_.info.height) << 16 : 0);
    w.endBox(box);
}

void Mp4Handler::writeMdia(Mp4BoxWriter& w, bool isVideo) {
    size_t box = w.beginBox("mdia");
    writeMdhd(w, isVideo ? video_.info : audio_.info);
    writeHdlr(w, isVideo);
    writeMinf(w, isVideo);
    w.endBox(box);
}

void Mp4Handler::writeMdhd(Mp4BoxWriter& w, const MediaInfo& info) {
    size_t box = w.beginBox("mdhd");
    w.u32(0);
    w.u32(creationTime_);
    w.u32(modificationTime_);
    w.u32(static_cast<uint32_t>(info.timescale));
    w.u32(toU32(info.duration));
    w.u16(0x55C4);  // language "und"
    w.u16(0);
    w.endBox(box);
}

void Mp4Handler::writeHdlr(Mp4BoxWriter& w, bool isVideo) {
    size_t box = w.beginBox("hdlr");
    w.u32(0);
    w.u32(0);
    w.fourCc(isVideo ? "vide" : "soun");
    w.zeros(12);
    w.bytes(std::string(isVideo ? "video" : "sound", 5));
    w.u8(0);
    w.endBox(box);
}

void Mp4Handler::writeMinf(Mp4BoxWriter& w, bool isVideo) {
    size_t box = w.beginBox("minf");
    if (isVideo) {
        size_t vmhd = w.beginBox("vmhd");
        w.u32(1);
        w.zeros(8);  // graphics mode and opcolor
        w.endBox(vmhd);
    } else {
        size_t smhd = w.beginBox("smhd");
        w.u32(0);
        w.zeros(4);  // balance and reserved
        w.endBox(smhd);
    }
    writeDinf(w);
    writeStbl(w, isVideo);
    w.endBox(box);
}

void Mp4Handler::writeDinf(Mp4BoxWriter& w) {
    size_t dinf = w.beginBox("dinf");
    size_t dref = w.beginBox("dref");
    w.u32(0);
    w.u32(1);
    size_t url = w.beginBox("url ");
    w.u32(1);  // the media data is in this file
    w.endBox(url);
    w.endBox(dref);
    w.endBox(dinf);
}

void Mp4Handler::writeStbl(Mp4BoxWriter& w, bool isVideo) {
    size_t box = w.beginBox("stbl");
    size_t stsd = w.beginBox("stsd");
    w.u32(0);
    w.u32(1);
    if (isVideo) {
        writeAvc1(w);
    } else {
        writeMp4a(w);
    }
    w.endBox(stsd);
    const Track& a = audio_;
    const Track& v = video_;
    writeStts(w, isVideo ? v.samples.size() : a.samples.size(), isVideo ? v.info.duration : a.info.duration);
    if (isVideo) writeStss(w);
    writeStsc(w, isVideo ? v.samples.size() : a.samples.size());
    writeStsz(w, isVideo ? v.samples : a.samples);
    writeStco(w, isVideo ? videoChunkOffset_ : audioChunkOffset_);
    w.endBox(box);
}

void Mp4Handler::writeAvc1(Mp4BoxWriter& w) {
    size_t box = w.beginBox("avc1");
    w.zeros(6);
    w.u16(1);  // data reference index
    w.zeros(16);
    w.u16(static_cast<uint16_t>(video_.info.width));
    w.u16(static_cast<uint16_t>(video_.info.height));
    w.u32(0x00480000);  // 72 dpi
    w.u32(0x00480000);
    w.u32(0);
    w.u16(1);     // frame count
    w.zeros(32);  // compressor name
    w.u16(0x0018);
    w.u16(0xFFFF);
    size_t avcC = w.beginBox("avcC");
    if (video_.config.length > 0) {
        w.bytes(video_.config.bytes());
    } else {
        w.bytes(kDefaultAvcConfig, sizeof(kDefaultAvcConfig));
    }
    w.endBox(avcC);
    w.endBox(box);
}

void Mp4Handler::writeMp4a(Mp4BoxWriter& w) {
    size_t box = w.beginBox("mp4a");
    w.zeros(6);
    w.u16(1);  // data reference index
    w.zeros(8);
    w.u16(static_cast<uint16_t>(audio_.info.channels != 0 ? audio_.info.channels : 2));
    w.u16(static_cast<uint16_t>(audio_.info.sampleSize != 0 ? audio_.info.sampleSize : 16));
    w.u16(0);
    w.u16(0);
    w.u32(static_cast<uint32_t>(audio_.info.timescale) << 16);  // 16.16 rate; the integer part is 16 bits
    writeEsds(w);
    w.endBox(box);
}

// Descriptor lengths are single bytes counting what follows them inside the
// descriptor; the audio configuration is at most 7 bytes, so they fit.
void Mp4Handler::writeEsds(Mp4BoxWriter& w) {
    std::string config = audioConfigOf(audio_);
    auto configSize = static_cast<uint8_t>(config.size());
    uint32_t bitRate = audioBitRate();
    size_t box = w.beginBox("esds");
    w.u32(0);
    w.u8(0x03);  // ES descriptor
    w.u8(static_cast<uint8_t>(23 + configSize));
    w.u16(10);  // ES id
    w.u8(0);
    w.u8(0x04);  // decoder configuration
    w.u8(static_cast<uint8_t>(15 + configSize));
    w.u8(0x40);  // MPEG-4 audio
    w.u8(0x14);  // audio stream
    w.zeros(3);  // buffer size
    w.u32(bitRate);
    w.u32(bitRate);
    w.u8(0x05);  // decoder specific information
    w.u8(configSize);
    w.bytes(config);
    w.u8(0x06);  // SL configuration, predefined 2
    w.u8(0x01);
    w.u8(0x02);
    w.endBox(box);
}

void Mp4Handler::writeStts(Mp4BoxWriter& w, std::size_t count, double duration) {
    size_t box = w.beginBox("stts");
    w.u32(0);
    w.u32(1);
    w.u32(static_cast<uint32_t>(count));
    w.u32(toU32(std::ceil(duration / static_cast<double>(count))));
    w.endBox(box);
}

// Also numbers the video samples, which the key sample list refers to.
void Mp4Handler::writeStss(Mp4BoxWriter& w) {
    uint32_t keyCount = 0;
    uint32_t number = 0;
    for (MediaTag& sample : video_.samples) {
        sample.number = ++number;
        if (sample.key) ++keyCount;
    }
    size_t box = w.beginBox("stss");
    w.u32(0);
    w.u32(keyCount);
    for (const MediaTag& sample : video_.samples) {
        if (sample.key) w.u32(sample.number);
    }
    w.endBox(box);
}

void Mp4Handler::writeStsc(Mp4BoxWriter& w, std::size_t count) {
    size_t box = w.beginBox("stsc");
    w.u32(0);
    w.u32(1);
    w.u32(1);  // first chunk
    w.u32(static_cast<uint32_t>(count));
    w.u32(1);  // sample description index
    w.endBox(box);
}

void Mp4Handler::writeStsz(Mp4BoxWriter& w, const std::vector<MediaTag>& samples) {
    size_t box = w.beginBox("stsz");
    w.u32(0);
    w.u32(0);  // sizes differ: one entry each
    w.u32(static_cast<uint32_t>(samples.size()));
    for (const MediaTag& sample : samples) w.u32(static_cast<uint32_t>(sample.size));
    w.endBox(box);
}

void Mp4Handler::writeStco(Mp4BoxWriter& w, int64_t chunkOffset) {
    size_t box = w.beginBox("stco");
    w.u32(0);
    w.u32(1);
    w.u32(static_cast<uint32_t>(chunkOffset));
    w.endBox(box);
}

uint32_t Mp4Handler::audioDurationInMovieUnits() const {
    return toU32(audio_.info.duration * video_.info.timescale / audio_.info.timescale);
}

// Bits per second over the audio track's duration; 0 for an empty duration.
uint32_t Mp4Handler::audioBitRate() const {
    if (audio_.info.duration <= 0) return 0;
    double seconds = audio_.info.duration / audio_.info.timescale;
    return toU32(static_cast<double>(audioBytes_) * 8 / seconds);
}

}  // namespace tools::mp4tool
