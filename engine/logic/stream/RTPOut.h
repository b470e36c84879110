#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/rtl/RTPSession.h"
#include "engine/logic/rtlstream/MediafromRTMPBase.h"

namespace logic::stream {

// A real-time stream to one RTSP client as RTP over UDP: H.264 in single NAL
// unit and FU-A packets, AAC as "mpeg4-generic" with one AU-header per
// packet, and every 5 s of stream time an RTCP source description with a
// sender report per stream. The sender reports' wall clock is the stream
// clock, so both tracks map their RTP times onto one time line. Only
// streams the client plays get packets. Video packets go out one at a time
// from a bounded queue, audio packets at once. Always held by a shared
// pointer. Engine thread only.
class RTPOut : public rtlstream::MediafromRTMPBase, public core::entrance::rtl::RTPSession {
public:
    static constexpr uint8_t kVideoPayloadType = 96;
    static constexpr uint8_t kAudioPayloadType = 97;
    static constexpr uint8_t kMarker = 0x80;
    static constexpr uint32_t kNoStream = 128;
    // Stream times start here (ms), so the first RTP times are well above 0.
    static constexpr uint32_t kTimeOffset = 8192;
    static constexpr uint32_t kRtcpInterval = 5000;  // ms of stream time
    // Further video packets are dropped while this many wait.
    static constexpr size_t kMaxQueuedPackets = 1000;
    // Bytes of an FU-A packet before its share of the unit.
    static constexpr size_t kFuHeaderSize = 2;
    // The AU-headers-length field and one 16-bit AU-header.
    static constexpr size_t kAuHeaderSectionSize = 4;
    // The largest frame a 13-bit AU size can describe.
    static constexpr size_t kMaxAacFrame = 8191;

    explicit RTPOut(boost::asio::io_context& ioService);
    ~RTPOut() override;

    // The stream clock of the last RTCP round, with its wraps.
    void GetNtpTime(uint32_t& seconds, uint32_t& fraction) override;

    uint32_t VideoStream() const { return videoIndex_; }
    uint32_t AudioStream() const { return audioIndex_; }
    size_t QueuedVideoPackets() const { return videoQueue_.size(); }

protected:
    bool initOutput() override;
    void onAudioFrame() override;
    void onVideoFrame() override;
    void onAACFrame(const uint8_t* data, size_t length) override;
    void onAVCVideoUnit(const uint8_t* data, size_t length) override;

private:
    // The stream entry of index when the client plays it, else null.
    Stream* PlayingStream(uint32_t index);
    uint32_t VideoRtpTime() const;
    // streamTime: ms from the stream's start plus the offset.
    uint32_t AudioRtpTime(uint32_t streamTime) const;
    void QueueVideoPacket(const Stream& video, uint32_t timestamp, const uint8_t* prefix, size_t prefixLength,
                          const uint8_t* data, size_t length);
    void SendNextVideoPacket();
    void OnVideoPacketSent(int error, const std::string& errorText);
    // An RTCP round when streamTime (ms) is an interval past the last one.
    void CheckRtcp(uint32_t streamTime);
    void SendRtcpRound(uint32_t streamTime);

    std::vector<Packet> videoQueue_;
    size_t sendIndex_ = 0;  // the queued packet in flight
    bool sending_ = false;
    size_t frameStart_ = 0;  // queue size when the current frame's units began
    uint32_t videoIndex_ = kNoStream;
    uint32_t audioIndex_ = kNoStream;
    uint32_t storedTime_ = 0;  // ms of stream time of the last RTCP round
    uint32_t wrapCount_ = 0;   // wraps of the 32-bit stream time
};

}  // namespace logic::stream
