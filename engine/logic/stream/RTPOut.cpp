#include "engine/logic/stream/RTPOut.h"

#include <cstring>

#include "engine/core/common/LogScope.h"

namespace logic::stream {
namespace {

using namespace core::common;

constexpr LogScope kRTPOutLog("core::entrance::RTPOut");

constexpr uint8_t kFuAType = 28;
constexpr uint8_t kFuStart = 0x80;
constexpr uint8_t kFuEnd = 0x40;

}  // namespace

RTPOut::RTPOut(boost::asio::io_context& ioService) : RTPSession(ioService) {}

RTPOut::~RTPOut() = default;

bool RTPOut::initOutput() {
    const uint32_t count = getChannelCount();
    innerInit(count);
    wrapCount_ = 0;
    storedTime_ = 0;
    videoIndex_ = audioIndex_ = kNoStream;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = getChannelId(i);
        if (IsVideoId(id)) {
            videoIndex_ = i;
            streams_[i].payloadType = kVideoPayloadType;
            streams_[i].rtpTime = 0;
        } else if (IsAudioId(id)) {
            audioIndex_ = i;
            streams_[i].payloadType = kAudioPayloadType;
            streams_[i].rtpTime = 0;
        }
    }
    return true;
}

RTPOut::Stream* RTPOut::PlayingStream(uint32_t index) {
    if (index == kNoStream || index >= streams_.size()) return nullptr;
    Stream& stream = streams_[index];
    return stream.playing ? &stream : nullptr;
}

void RTPOut::onAACFrame(const uint8_t* data, size_t length) {
    Stream* audio = PlayingStream(audioIndex_);
    if (audio == nullptr) return;
    if (length > kMaxAacFrame) {
        kRTPOutLog(kLogWarning, "AAC frame of %d bytes is too large for one packet", static_cast<int>(length));
        return;
    }
    const uint32_t timestamp = AudioRtpTime(audioTime + kTimeOffset);
    Packet packet = assignPayLoadBuf();
    packet->resize(kRtpHeaderSize + kAuHeaderSectionSize + length);
    uint8_t* out = packet->data();
    BuildRtpHeader(*audio, timestamp, out);
    out[1] |= kMarker;
    out += kRtpHeaderSize;
    out[0] = 0x00;
    out[1] = 0x10;  // 16 bits of AU-headers
    out[2] = static_cast<uint8_t>(length >> 5);
    out[3] = static_cast<uint8_t>((length & 0x1F) << 3);
    std::memcpy(out + kAuHeaderSectionSize, data, length);
    CountSentPacket(*audio, packet->size());
    SendRtp(*audio, std::move(packet), [](int error, const std::string& text) {
        if (error != 0) kRTPOutLog(kLogTrace, "RTP audio dispatch fail: %s", text.c_str());
    });
}

void RTPOut::onAudioFrame() {
    if (audioIndex_ == kNoStream || audioIndex_ >= streams_.size()) return;
    const uint32_t streamTime = audioTime + kTimeOffset;
    streams_[audioIndex_].rtpTime = AudioRtpTime(streamTime);
    CheckRtcp(streamTime);
}

void RTPOut::onAVCVideoUnit(const uint8_t* data, size_t length) {
    if (firstNal) frameStart_ = videoQueue_.size();
    Stream* video = PlayingStream(videoIndex_);
    if (video == nullptr || length == 0) return;
    const uint32_t timestamp = static_cast<uint32_t>(static_cast<int64_t>(videoTime) * 90 +
                                                     static_cast<int64_t>(videoHeader.compositionTime) * 90 +
                                                     static_cast<int64_t>(kTimeOffset) * 90);
    if (length <= kMaxPayloadSize + 1) {
        QueueVideoPacket(*video, timestamp, nullptr, 0, data, length);
        return;
    }
    const uint8_t indicator = static_cast<uint8_t>((data[0] & 0xE0) | kFuAType);
    const uint8_t type = data[0] & 0x1F;
    const uint8_t* rest = data + 1;
    size_t remaining = length - 1;
    bool first = true;
    while (remaining > 0) {
        const size_t part = remaining < kMaxPayloadSize ? remaining : kMaxPayloadSize;
        const bool last = part == remaining;
        if (first && last) kRTPOutLog(kLogError, "ErrorDetect::Operation failed @%s:%d", "onAVCVideoUnit", __LINE__);
        const uint8_t prefix[kFuHeaderSize] = {
            indicator, static_cast<uint8_t>((first ? kFuStart : 0) | (last ? kFuEnd : 0) | type)};
        QueueVideoPacket(*video, timestamp, prefix, sizeof(prefix), rest, part);
        rest += part;
        remaining -= part;
        first = false;
    }
}

void RTPOut::QueueVideoPacket(const Stream& video, uint32_t timestamp, const uint8_t* prefix, size_t prefixLength,
                              const uint8_t* data, size_t length) {
    const size_t size = kRtpHeaderSize + prefixLength + length;
    if (videoQueue_.size() > kMaxQueuedPackets) {
        kRTPOutLog(kLogTrace, "Write buffer is too large, we drop current packet for %d bytes", static_cast<int>(size));
        return;
    }
    Packet packet = assignPayLoadBuf();
    packet->resize(size);
    uint8_t* out = packet->data();
    BuildRtpHeader(video, timestamp, out);
    if (prefixLength != 0) std::memcpy(out + kRtpHeaderSize, prefix, prefixLength);
    std::memcpy(out + kRtpHeaderSize + prefixLength, data, length);
    CountSentPacket(streams_[videoIndex_], size);
    videoQueue_.push_back(std::move(packet));
}

// Audio a little before the first key frame has a negative time, which the
// offset makes positive: the sum is taken in 32 bits before it is scaled.
uint32_t RTPOut::AudioRtpTime(uint32_t streamTime) const {
    return static_cast<uint32_t>(static_cast<uint64_t>(streamTime) * AudioSampleRate() / 1000);
}

uint32_t RTPOut::VideoRtpTime() const {
    return static_cast<uint32_t>(static_cast<uint64_t>(videoTime) * 90 + static_cast<uint64_t>(kTimeOffset) * 90);
}

void RTPOut::onVideoFrame() {
    if (videoIndex_ == kNoStream || videoIndex_ >= streams_.size()) return;
    streams_[videoIndex_].rtpTime = VideoRtpTime();
    CheckRtcp(videoTime + kTimeOffset);
    // The frame's last packet carries the marker; a frame that queued
    // nothing leaves the packets of earlier frames alone.
    if (videoQueue_.size() > frameStart_) videoQueue_.back()->at(1) |= kMarker;
    frameStart_ = videoQueue_.size();
    if (!sending_ && !videoQueue_.empty()) {
        sending_ = true;
        sendIndex_ = 0;
        SendNextVideoPacket();
    }
}

void RTPOut::SendNextVideoPacket() {
    Stream* video = PlayingStream(videoIndex_);
    if (video == nullptr || sendIndex_ >= videoQueue_.size()) {
        // Done, or the client stopped playing: what waits is of no use.
        videoQueue_.clear();
        sendIndex_ = 0;
        frameStart_ = 0;
        sending_ = false;
        return;
    }
    SendRtp(*video, videoQueue_[sendIndex_],
            [this](int error, const std::string& text) { OnVideoPacketSent(error, text); });
}

// The send holds the session, so this object is alive here.
void RTPOut::OnVideoPacketSent(int error, const std::string& errorText) {
    if (error != 0) kRTPOutLog(kLogTrace, "AVC RTP channel dispatch fail: %s", errorText.c_str());
    if (!IsInitialized()) {
        sending_ = false;
        return;
    }
    ++sendIndex_;
    SendNextVideoPacket();
}

void RTPOut::CheckRtcp(uint32_t streamTime) {
    if (streamTime < storedTime_) {
        if (storedTime_ - streamTime > 0x80000000u) {
            kRTPOutLog(kLogTrace, "RTMP timestamp has been wrapped from %d to %d", static_cast<int>(storedTime_),
                       static_cast<int>(streamTime));
            ++wrapCount_;
            storedTime_ = streamTime;
        }
        return;
    }
    if (streamTime - storedTime_ < kRtcpInterval) return;
    // The round's time is kept: the next round is an interval later, and
    // the sender reports' clock reads it.
    storedTime_ = streamTime;
    SendRtcpRound(streamTime);
}

void RTPOut::SendRtcpRound(uint32_t streamTime) {
    for (uint32_t i = 0; i < streams_.size(); ++i) {
        Stream& stream = streams_[i];
        if (!stream.playing) continue;
        uint64_t rtpTime = 0;
        if (stream.payloadType == kVideoPayloadType) {
            rtpTime = static_cast<uint64_t>(streamTime) * 90;
        } else if (stream.payloadType == kAudioPayloadType && meta.audio) {
            rtpTime = AudioRtpTime(streamTime);
        }
        if (static_cast<uint32_t>(rtpTime) == 0) continue;
        Packet packet = assignPayLoadBuf();
        packet->resize(kRtcpSdesSize + kRtcpSenderReportSize);
        BuildRtcpSdes(stream, packet->data());
        BuildRtcpSenderReport(stream, static_cast<uint32_t>(rtpTime), packet->data() + kRtcpSdesSize);
        SendRtcp(stream, std::move(packet), [](int error, const std::string& text) {
            if (error != 0) kRTPOutLog(kLogTrace, "RTCP dispatch fail: %s", text.c_str());
        });
    }
}

void RTPOut::GetNtpTime(uint32_t& seconds, uint32_t& fraction) {
    seconds = static_cast<uint32_t>((static_cast<uint64_t>(wrapCount_) << 32) / 1000 + storedTime_ / 1000);
    fraction = (storedTime_ % 1000) * 4294967u;
}

}  // namespace logic::stream
