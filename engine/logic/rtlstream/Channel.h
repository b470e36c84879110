#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/logic/base/Channel.h"
#include "engine/logic/rtlstream/MetadatafromRTMP.h"
#include "engine/logic/rtlstream/RTMPSourceForMultiMediaAdapter.h"

namespace logic::rtlstream {

// A real-time stream (RTMP): a CDN session's RTMP source feeds this channel
// as its media; the channel answers the waiting request with an SDP
// description once the sequence headers are in, and from then on merges the
// frames of every origin per track, holds them for a reordering delay and
// hands them, on a clock that follows the stream time, to its fan-out,
// which writes them to every attached output. Engine thread only.
class Channel : public base::Channel, public RTMPSourceForMultiMediaAdapter {
public:
    static constexpr uint32_t kDispatchDelay = 1800;          // ms of reordering
    static constexpr int64_t kReadyTimeout = 10000;           // ms for the sequence headers
    static constexpr uint32_t kUnknownSamplingInterval = 0xFFFFFF;  // ms
    static constexpr uint32_t kDefaultVideoInterval = 30;     // ms
    static constexpr uint32_t kDefaultAudioInterval = 20;     // ms
    static constexpr int32_t kNoUploadSubStream = 65535;
    static constexpr const char* kGroupSuffix = "_stream_v1_1.3m3u8_12272000";

    using Frame = base::SharedPayloadBuffer;

    // The frames of one track waiting for their turn, by extended timestamp:
    // the 32-bit RTMP time with the count of its wraps above it.
    struct DispatchQueue {
        std::multimap<uint64_t, Frame> subStreamSamples;    // sub-streams 0..n-1
        std::list<std::pair<uint64_t, Frame>> streamSamples;  // the undivided stream
        uint64_t lastTimestamp = 0;  // wraps in the high half, highest time in the low
        uint64_t nextDue = 0;        // stream time the queue is due next
        uint32_t samplingInterval = kUnknownSamplingInterval;

        // The extended time of a 32-bit timestamp; wrapped tells that it
        // began a new wrap.
        uint64_t Extend(uint32_t timestamp, bool& wrapped);
    };

    Channel(const std::string& playUrl, const core::supernode::Url& parsedUrl, base::Manager* manager,
            boost::asio::io_context& ioService, base::EventListener* listener);
    ~Channel() override;

    bool Open() override;
    bool RequestMeta() override;
    void OnMetaTimeout(int error) override;
    bool StartSchedule() override;
    void RunSchedule(bool p2pTriggered) override;
    bool Close() override;
    // output: a base::Media.
    void AttachStreamOutput(void* output, bool detach) override;
    void onProtocolSessionOpen(protocol::base::Session* session) override;

    bool isSubStreamSupported() const override { return true; }
    bool isPayloadBufAccepted() const override { return true; }
    void setChannels(uint32_t count, const uint32_t* ids) override;
    void setSubStreamCnt(uint32_t count) override;
    void updateMeta(uint32_t index, const uint8_t* data, size_t length) override;
    void updateMeta(const uint8_t* data, size_t length) override;
    void pushPayload(const Frame& frame, uint32_t index, uint32_t timestamp, int32_t subStream) override;
    // Frames come as shared buffers only: these are dropped.
    void pushPayload(const uint8_t* data, size_t length, uint32_t index, uint32_t timestamp,
                     int32_t subStream) override;

    bool IsInited() const { return inited_; }
    const MetadatafromRTMP& StreamMeta() const { return streamMeta_; }
    const std::vector<DispatchQueue>& Queues() const { return queues_; }
    uint64_t PlayTime() const { return playTime_; }
    uint32_t Stage() const { return stage_; }
    uint32_t SubStreamCount() const { return subStreamCount_; }
    int32_t UploadSubStream() const { return uploadSubStream_; }

protected:
    // Hands every due frame of queue index to the fan-out; returns the
    // stream time the queue is due next.
    uint64_t dispatchQueue(uint32_t index, uint64_t position);
    void onSampleDispatch(uint32_t stage);

private:
    void initFromSource();
    bool IsReady() const;
    void ParseSequenceHeaders();
    void UpdateSamplingIntervals();
    void RequestFromStablePeer();
    void ArmDispatch(uint32_t stage, int64_t milliseconds);
    int64_t StreamPosition() const;

    std::string streamId_;
    MetadatafromRTMP streamMeta_;
    bool inited_ = false;
    bool debugLink_ = false;
    uint32_t subStreamCount_ = 0;
    int32_t uploadSubStream_ = kNoUploadSubStream;
    uint32_t dispatchDelay_ = kDispatchDelay;
    uint32_t maxSamplingInterval_ = 0;
    uint64_t playTime_ = 0;
    uint32_t stage_ = 0;
    uint64_t stageStartTime_ = 0;
    int64_t stageStartClock_ = 0;  // µs
    std::vector<uint64_t> subStreamMaxTimestamps_;
    std::vector<DispatchQueue> queues_;
    protocol::base::Timer dispatchTimer_;
};

}  // namespace logic::rtlstream
