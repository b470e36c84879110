#include "engine/logic/rtlstream/Channel.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/NumberParse.h"
#include "engine/core/media/lib/ByteReader.h"
#include "engine/core/media/lib/FlvTagHeaders.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/logic/base/Peer.h"
#include "engine/logic/rtlstream/PeerDetector.h"
#include "engine/logic/rtlstream/StreamSdp.h"
#include "engine/protocol/base/Pool.h"
#include "engine/protocol/base/Session.h"
#include "engine/protocol/base/StreamCommand.h"
#include "engine/protocol/base/StreamDataBatch.h"
#include "platform/foundation/Post.h"

namespace logic::rtlstream {
namespace {

using namespace core::common;
using core::media::lib::ByteReader;
using core::media::lib::FlvAudioTagHeader;
using core::media::lib::FlvVideoTagHeader;

constexpr LogScope kChannelLog("logic::rtlstream::Channel");

constexpr int32_t kProtocolCdn = 1;
constexpr int32_t kProtocolP2p = 2;
constexpr uint32_t kRtmpAudioMessage = 8;
constexpr uint32_t kRtmpVideoMessage = 9;
// One dispatch stage spans 2^16 ms of stream time.
constexpr int kStageShift = 16;

}  // namespace

void Channel::LogErrorDetect(const char* operation, uint32_t line) {
    kChannelLog(LogSite(kLogError, line), "ErrorDetect::Operation failed @%s:%d", operation, static_cast<int>(line));
}

uint64_t Channel::DispatchQueue::Extend(uint32_t timestamp, bool& wrapped) {
    const auto low = static_cast<uint32_t>(lastTimestamp);
    const uint64_t wraps = lastTimestamp >> 32;
    wrapped = low > timestamp && static_cast<int32_t>(low - timestamp) < 0;
    // A late frame from before the last wrap belongs to the wrap before: as
    // the newest time it would move the stream 2^32 ms ahead.
    if (wraps > 0 && low < timestamp && static_cast<int32_t>(timestamp - low) < 0)
        return ((wraps - 1) << 32) | timestamp;
    if (wrapped) {
        lastTimestamp = ((wraps + 1) << 32) | timestamp;
    } else if (low < timestamp) {
        lastTimestamp = (wraps << 32) | timestamp;
    }
    return ((lastTimestamp >> 32) << 32) | timestamp;
}

Channel::Channel(const std::string& playUrl, const core::supernode::Url& parsedUrl, base::Manager* manager,
                 boost::asio::io_context& ioService, base::EventListener* listener)
    : base::Channel(kKindStream, playUrl, parsedUrl, manager, ioService, listener),
      dispatchTimer_(ioService),
      roundTimer_(ioService) {
    params_.hlsMetaForm = false;
    // The CDN manager opens RTMP sessions for channels of this play type.
    context_.SetPlayType("stream");
}

Channel::~Channel() {
    dispatchTimer_.Cancel();
    roundTimer_.Cancel();
    // Outputs still attached end their answers: nothing will feed them.
    // Close has ended them already.
    if (peers_.opened) RTMPSourceForMultiMediaAdapter::stop();
}

bool Channel::Open() {
    if (!base::Channel::Open()) return false;
    const json::Value& params = params_.playParams;
    streamId_ = params.find("stream_id").asString();
    if (params.isMember("p2prole")) uploadSubStream_ = ToInt(params.find("p2prole").asString(), kNoUploadSubStream);
    debugLink_ = params.isMember("debuglink");
    if (debugLink_) {
        // The play URL names the RTMP node itself: no scheduler.
        core::supernode::Url node = playUrl_;
        node.query.clear();
        meta_.SetMetaUrl(node.ToString());
        RequestMeta();
    } else {
        playUrl_.query["format"] = "1";
        playUrl_.query["expect"] = GetEnvironment().GetSettings().defaultGslbExpect;
        RequestGslbForPlayUrl();
    }
    lastCdnRefresh_ = open_.activeTime;
    return true;
}

bool Channel::RequestMeta() {
    Activate(false);
    if (inited_) return peers_.pool && peers_.pool->RestartCdnManager();
    if (!StartTransports()) {
        ReplyToPlayer(500, "Internal Protocol Failed", std::string());
        return false;
    }
    StartMetaTimer(kReadyTimeout);
    return true;
}

void Channel::OnMetaTimeout(int error) {
    if (!peers_.opened || inited_) return;
    ReplyToPlayer(500, "Meta Request Failed", std::string());
}

bool Channel::Close() {
    const bool closed = base::Channel::Close();
    dispatchTimer_.Cancel();
    roundTimer_.Cancel();
    for (const std::shared_ptr<PeerDetector>& detector : detectors_) detector->stop();
    detectors_.clear();
    uploadPeers_.clear();
    for (StreamStatus& status : subStreams_) status.provider.reset();
    RTMPSourceForMultiMediaAdapter::stop();
    return closed;
}

void Channel::AttachStreamOutput(void* output, bool detach) {
    auto* media = static_cast<base::Media*>(output);
    if (detach) {
        RemoveOutput(media);
        return;
    }
    if (player_.firstPlayerRequestTime == 0) player_.firstPlayerRequestTime = GetTickMicroseconds();
    AddOutput(media);
}

bool Channel::IsReady() const {
    if (streamMeta_.video) return VideoHeader() && (!streamMeta_.audio || AudioHeader());
    return streamMeta_.audio && AudioHeader();
}

void Channel::initFromSource() {
    if (!IsReady()) return;
    inited_ = true;
    kChannelLog(kLogInfo, "Channel %s has been inited from base rtmp source", id.c_str());
    if (subStreamCount_ == 0) kChannelLog(kLogWarning, "Channel %s do not support sub stream", id.c_str());
    dispatchDelay_ = kDispatchDelay;
    cacheWindow_ = kCacheWindow;
    stageLength_ = kDispatchDelay / kToleratedMisses + 2;
    stage_ = 0;
    investigationMark_ = 0;
    playTime_ = 0;
    lastInvestigationCheck_ = 0;
    investigationClock_ = 0;
    if (!StartSchedule()) ReplyToPlayer(500, "Internal Protocol Failed", std::string());
}

bool Channel::StartSchedule() {
    meta_.SetP2pGroupId(streamId_ + kGroupSuffix);
    if (!peers_.pool || !peers_.pool->Reselect())
        kChannelLog(kLogError, "p2p pool could not opened for id %s", meta_.GetOrigin().p2pGroupId.c_str());
    open_.mediaStartTime = GetTickMicroseconds();
    ParseSequenceHeaders();
    int32_t videoIndex = -1;
    int32_t audioIndex = -1;
    for (uint32_t i = 0; i < getChannelCount(); ++i) {
        if (IsVideoId(getChannelId(i))) videoIndex = static_cast<int32_t>(i);
        if (IsAudioId(getChannelId(i))) audioIndex = static_cast<int32_t>(i);
    }
    const auto control = [this](int32_t index) { return "a=control:" + id + "_" + std::to_string(index) + "\r\n"; };
    std::string audio;
    if (audioIndex >= 0 && writeAudioSdp(streamMeta_.audio.get(), audio, -1)) audio += control(audioIndex);
    std::string video;
    if (videoIndex >= 0 && writeVideoSdp(streamMeta_.video.get(), video, -1)) video += control(videoIndex);
    if (audio.empty() && video.empty()) return false;
    ReplyToPlayer(200, "OK", video + audio);
    return true;
}

// The kept sequence-header tags complete the descriptions the metadata began.
void Channel::ParseSequenceHeaders() {
    if (const Frame& tag = VideoHeader(); tag && FlvVideoTagHeader::IsAvcSequenceHeader(tag->data(), tag->size())) {
        ByteReader reader(tag->data(), tag->size());
        FlvVideoTagHeader header;
        header.Parse(reader);
        streamMeta_.parseAvcSequenceHeader(reader.cursor, reader.Remaining());
    }
    if (const Frame& tag = AudioHeader(); tag && FlvAudioTagHeader::IsAacSequenceHeader(tag->data(), tag->size())) {
        streamMeta_.parseAacSequenceHeader(tag->data() + 2, tag->size() - 2);
    }
}

void Channel::setChannels(uint32_t count, const uint32_t* ids) {
    if (inited_) {
        if (count != getChannelCount()) LogErrorDetect("setChannels");
        return;
    }
    RTMPSourceForMultiMediaAdapter::setChannels(count, ids);
    queues_.resize(count);
}

void Channel::setSubStreamCnt(uint32_t count) {
    if (inited_) {
        if (count != subStreamCount_) LogErrorDetect("setSubStreamCnt");
        return;
    }
    if (getChannelCount() == 0) {
        kChannelLog(kLogError, "Could not init substream: no channel info!");
        return;
    }
    subStreamCount_ = count;
    subStreams_.resize(count);
    maxDetectors_ = 1;
    uploadLimit_ = count;
    if (count > 0 && (uploadSubStream_ < 0 || static_cast<uint32_t>(uploadSubStream_) >= count))
        uploadSubStream_ = static_cast<int32_t>(static_cast<uint32_t>(rand()) % count);
    kChannelLog(kLogInfo, "Init with %d sub streams and decide to upload substream %d", static_cast<int>(count),
                uploadSubStream_);
}

void Channel::updateMeta(uint32_t, const uint8_t*, size_t) {
    if (!inited_) kChannelLog(kLogError, "Unexpected called for another version of updateMeta");
}

void Channel::updateMeta(const uint8_t* data, size_t length) {
    streamMeta_.updateMeta(data, length);
    RTMPSourceForMultiMediaAdapter::updateMeta(data, length);
    UpdateSamplingIntervals();
    if (!inited_) initFromSource();
}

void Channel::UpdateSamplingIntervals() {
    for (uint32_t i = 0; i < queues_.size(); ++i) {
        const uint32_t code = getChannelId(i);
        uint32_t interval = 0;
        if (IsVideoId(code)) {
            const double rate = streamMeta_.video ? streamMeta_.video->frameRate : 0.0;
            interval = rate > 0 ? static_cast<uint32_t>(1000 / rate) : kDefaultVideoInterval;
            kChannelLog(kLogInfo, "Video channel %d has updated its sampling interval to %d ms", static_cast<int>(i),
                        static_cast<int>(interval));
        } else if (IsAudioId(code)) {
            const uint32_t rate = streamMeta_.audio ? streamMeta_.audio->GetSampleRate() : 0;
            interval = rate > 0 ? 1024000 / rate : kDefaultAudioInterval;
            kChannelLog(kLogInfo, "Audio channel %d has updated its sampling interval to %d ms", static_cast<int>(i),
                        static_cast<int>(interval));
        } else {
            continue;
        }
        queues_[i].samplingInterval = interval;
        maxSamplingInterval_ = std::max(maxSamplingInterval_, interval);
    }
}

void Channel::pushPayload(const uint8_t*, size_t, uint32_t, uint32_t, int32_t) {
    static uint64_t calls = 0;
    if (calls++ % 100000 == 0) kChannelLog(kLogError, "Unexpected called for another version of pushPayload");
}

void Channel::pushPayload(const Frame& frame, uint32_t index, uint32_t timestamp, int32_t subStream) {
    if (!frame) return;
    if (index >= queues_.size() || index >= getChannelCount()) {
        pushPayload(frame->data(), frame->size(), index, timestamp, subStream);
        return;
    }
    // A sub-stream the stream does not have is the sender's fault, not ours:
    // the frame goes, the channel carries on.
    if (subStream < -1 || (subStream >= 0 && static_cast<uint32_t>(subStream) >= subStreamCount_)) {
        kChannelLog(kLogError, "Unexpected substream %d in channel %s", subStream, id.c_str());
        return;
    }
    if (!inited_ && subStream < 0) {
        // Until the stream is ready only its headers matter; they go straight
        // to the fan-out, which keeps them for every output.
        RTMPSourceForMultiMediaAdapter::pushPayload(frame->data(), frame->size(), index, timestamp, -1);
        initFromSource();
        return;
    }
    DispatchQueue& queue = queues_[index];
    bool wrapped = false;
    const uint64_t time = queue.Extend(timestamp, wrapped);
    if (wrapped) {
        kChannelLog(kLogInfo, "Play time has been wrapped to %lld in substream %d of channel %s ",
                    static_cast<long long>(queue.lastTimestamp), subStream, id.c_str());
    }
    const bool upload = subStream == uploadSubStream_;
    if (upload) KeepForUpload(queue, time, frame);
    if (subStream < 0) {
        if (!queue.streamSamples.empty() && queue.streamSamples.back().first > time) {
            kChannelLog(kLogError, "Detected an rewinded timestamp: %lld, current %lld ", static_cast<long long>(time),
                        static_cast<long long>(queue.streamSamples.back().first));
        } else {
            queue.streamSamples.emplace_back(time, frame);
        }
    } else {
        uint64_t& newest = subStreams_[static_cast<uint32_t>(subStream)].maxTimestamp;
        if (newest > time) LogErrorDetect("pushPayload");
        newest = std::max(newest, time);
        queue.subStreamSamples.emplace(time, frame);
    }
    CreditReceived(subStream, frame->size());
    UpdateStateRates();

    if (time > playTime_) {
        AdvancePlayTime(time);
    } else {
        if (playTime_ - time >= 2 * uint64_t{cacheWindow_}) LogErrorDetect("pushPayload");
        if (queue.lastTimestamp + dispatchDelay_ < playTime_) {
            kChannelLog(kLogWarning, "Dispatch channel %d by timeout push at %lld", static_cast<int>(index),
                        static_cast<long long>(playTime_));
            queue.nextDue = dispatchQueue(index, playTime_);
        }
    }
    if (upload) ForwardToUploadPeers(index, timestamp, frame);
}

void Channel::KeepForUpload(DispatchQueue& queue, uint64_t time, const Frame& frame) {
    auto& cache = queue.uploadCache;
    if (cache.empty() || cache.back().first <= time) cache.emplace_back(time, frame);
    while (!cache.empty() && cache.front().first + cacheWindow_ < time) cache.pop_front();
}

// Bytes of a sub-stream count for its provider, under the provider's
// transport; everything else comes from the active CDN node, when there is
// one.
void Channel::CreditReceived(int32_t subStream, size_t length) {
    const auto bytes = static_cast<int64_t>(length);
    base::Peer* provider = subStream >= 0 ? subStreams_[static_cast<uint32_t>(subStream)].provider.get() : nullptr;
    if (provider != nullptr) {
        provider->AddReceivedBytes(bytes);
        const int32_t protocol = provider->session() ? provider->session()->GetProtocolType() : kProtocolP2p;
        stats_.AddReceived(false, protocol, 0, bytes);
        if (reportClient_) {
            traffic_.addReceivedBytes(*reportClient_, protocol,
                                      provider->session() ? provider->session()->GetTerminalType() : 0, bytes, false);
        }
        return;
    }
    if (!peers_.stablePeers.empty()) peers_.stablePeers.front()->AddReceivedBytes(bytes);
    stats_.AddReceived(false, kProtocolCdn, 0, bytes);
    if (reportClient_) traffic_.addReceivedBytes(*reportClient_, kProtocolCdn, 0, bytes, false);
}

void Channel::AdvancePlayTime(uint64_t time) {
    playTime_ = time;
    const auto stage = static_cast<uint32_t>((time >> kStageShift) + 1);
    if (stage > stage_) {
        stage_ = stage;
        stageStartTime_ = time;
        stageStartClock_ = GetTickMicroseconds();
        std::weak_ptr<base::Channel> weak = weak_from_this();
        foundation::post(GetIoService(), [weak, stage] {
            if (auto self = std::static_pointer_cast<Channel>(weak.lock())) self->onSampleDispatch(stage);
        });
        kChannelLog(kLogInfo, "Start new dispatch peroid in %lld (stage %d) ", static_cast<long long>(playTime_),
                    static_cast<int>(stage_));
    }
    if (investigationMark_ == 0) investigationMark_ = playTime_;
    if (investigationMark_ + stageLength_ / 2 < playTime_) {
        investigatePeers(playTime_, false);
        investigationMark_ = playTime_;
    }
}

void Channel::ForwardToUploadPeers(uint32_t index, uint32_t timestamp, const Frame& frame) {
    if (uploadPeers_.empty()) return;
    protocol::base::StreamDataBatch batch;
    protocol::base::StreamDataBatch::Frame& item = batch.frames.emplace_back();
    item.data = frame->data();
    item.length = static_cast<uint32_t>(frame->size());
    item.timestamp = timestamp;
    item.messageType = IsVideoId(getChannelId(index)) ? kRtmpVideoMessage : kRtmpAudioMessage;
    for (const std::shared_ptr<base::Peer>& peer : uploadPeers_) {
        peer->AddSentBytes(item.length);
        if (!peer->session()) continue;
        peer->session()->SendData(batch);
        if (reportClient_) {
            traffic_.addUploadBytes(*reportClient_, peer->session()->GetProtocolType(),
                                    peer->session()->GetTerminalType(), item.length, false);
        }
    }
    stats_.AddSent(kProtocolP2p, 0, static_cast<int64_t>(item.length) * static_cast<int64_t>(uploadPeers_.size()));
}

int64_t Channel::StreamPosition() const {
    return (GetTickMicroseconds() - stageStartClock_) / 1000 + static_cast<int64_t>(stageStartTime_);
}

void Channel::onSampleDispatch(uint32_t stage) {
    if (!peers_.opened || stage != stage_) {
        kChannelLog(kLogInfo, "Dispatch route for stage %d has ended", static_cast<int>(stage));
        return;
    }
    const auto position = static_cast<uint64_t>(std::max<int64_t>(StreamPosition(), 0));
    uint64_t next = position + maxSamplingInterval_;
    for (uint32_t i = 0; i < queues_.size(); ++i) {
        DispatchQueue& queue = queues_[i];
        if (position < queue.nextDue) continue;
        queue.nextDue = dispatchQueue(i, position);
        next = std::min(next, queue.nextDue);
    }
    if (position >= next) LogErrorDetect("onSampleDispatch");
    ArmDispatch(stage, position < next ? static_cast<int64_t>(next - position) : 1);
}

void Channel::ArmDispatch(uint32_t stage, int64_t milliseconds) {
    dispatchTimer_.ArmFor(*this, milliseconds, [stage](Channel& self) { self.onSampleDispatch(stage); });
}

uint64_t Channel::dispatchQueue(uint32_t index, uint64_t position) {
    DispatchQueue& queue = queues_[index];
    auto& divided = queue.subStreamSamples;
    auto& whole = queue.streamSamples;
    for (;;) {
        // The earlier head goes first; on a tie the sub-stream's.
        const bool fromDivided = !divided.empty() && (whole.empty() || divided.begin()->first <= whole.front().first);
        if (!fromDivided && whole.empty()) return position + queue.samplingInterval;
        const uint64_t time = fromDivided ? divided.begin()->first : whole.front().first;
        if (time + dispatchDelay_ > position) return time + dispatchDelay_;
        const Frame frame = fromDivided ? divided.begin()->second : whole.front().second;
        if (fromDivided) {
            divided.erase(divided.begin());
        } else {
            whole.pop_front();
        }
        if (IsRepeatOrLate(queue, time, frame)) {
            kChannelLog(kLogWarning, "Drop a repeated or late frame at %lld of channel %d, handed on up to %lld",
                        static_cast<long long>(time), static_cast<int>(index),
                        static_cast<long long>(queue.lastHandedOn));
            continue;
        }
        if (time != queue.lastHandedOn) queue.handedAtLast.clear();
        queue.handedAtLast.push_back(frame);
        queue.lastHandedOn = time;
        RTMPSourceForMultiMediaAdapter::pushPayload(frame->data(), frame->size(), index, static_cast<uint32_t>(time),
                                                    -1);
    }
}

bool Channel::IsRepeatOrLate(const DispatchQueue& queue, uint64_t time, const Frame& frame) const {
    if (queue.handedAtLast.empty() || time > queue.lastHandedOn) return false;
    if (time < queue.lastHandedOn) return queue.lastHandedOn - time < 2 * uint64_t{cacheWindow_};
    return std::any_of(queue.handedAtLast.begin(), queue.handedAtLast.end(),
                       [&frame](const Frame& handed) { return *handed == *frame; });
}

}  // namespace logic::rtlstream
