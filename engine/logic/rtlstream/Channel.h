#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <memory>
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
// which writes them to every attached output.
//
// The CDN may split the stream into sub-streams. P2P peers each upload one
// of them; a peer that passes a trial (its frames keep up with the play
// time) becomes its sub-stream's provider and the CDN stops sending that
// sub-stream. In return this device uploads one sub-stream of its own to a
// bounded number of peers that ask for it. The CDN sessions are the stable
// peers: the first one delivers everything no peer provides. Engine thread
// only.
class Channel : public base::Channel, public RTMPSourceForMultiMediaAdapter {
public:
    class PeerDetector;

    static constexpr uint32_t kDispatchDelay = 1800;                // ms of reordering
    static constexpr int64_t kReadyTimeout = 10000;                 // ms for the sequence headers
    static constexpr uint32_t kUnknownSamplingInterval = 0xFFFFFF;  // ms
    static constexpr uint32_t kDefaultVideoInterval = 30;           // ms
    static constexpr uint32_t kDefaultAudioInterval = 20;           // ms
    static constexpr int32_t kNoUploadSubStream = 65535;
    static constexpr const char* kGroupSuffix = "_stream_v1_1.3m3u8_12272000";
    static constexpr uint32_t kCacheWindow = 30000;       // ms of upload cache
    static constexpr uint32_t kToleratedMisses = 1;       // stages a sub-stream may lag
    static constexpr uint32_t kMaxTimeouts = 3;           // beyond it a peer is closed
    static constexpr uint32_t kRetryInterval = 60000;     // ms before a timed-out peer is tried again
    static constexpr uint32_t kPassValidity = 120000;     // ms a passed trial counts without a speed sample
    static constexpr int64_t kCdnRefreshInterval = 5000;  // ms between scheduler requests without CDN
    static constexpr int64_t kHelloSlack = 3000;          // ms added to the retry interval for hellos

    // Stream command types.
    enum Command : uint32_t { kHello = 0, kRequest = 1, kSetOutput = 2, kStop = 3, kDetach = 4 };

    using Frame = base::SharedPayloadBuffer;

    // The frames of one track waiting for their turn, by extended timestamp:
    // the 32-bit RTMP time with the count of its wraps above it.
    struct DispatchQueue {
        std::multimap<uint64_t, Frame> subStreamSamples;      // sub-streams 0..n-1
        std::list<std::pair<uint64_t, Frame>> streamSamples;  // the undivided stream
        // Frames of our upload sub-stream of the last cache window.
        std::list<std::pair<uint64_t, Frame>> uploadCache;
        uint64_t lastTimestamp = 0;  // wraps in the high half, highest time in the low
        uint64_t nextDue = 0;        // stream time the queue is due next
        // The time of the newest frame handed to the fan-out, and the frames
        // handed on at that time (a sequence header shares its key frame's);
        // none before the first.
        uint64_t lastHandedOn = 0;
        std::vector<Frame> handedAtLast;
        uint32_t samplingInterval = kUnknownSamplingInterval;

        // The extended time of a 32-bit timestamp; wrapped tells that it
        // began a new wrap.
        uint64_t Extend(uint32_t timestamp, bool& wrapped);
    };

    // Who delivers one sub-stream and how far it has come.
    struct StreamStatus {
        std::shared_ptr<base::Peer> provider;  // none: the active stable peer
        uint64_t maxTimestamp = 0;             // extended ms
        uint32_t missedStages = 0;
        bool detecting = false;  // a trial of a peer for it runs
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
    void onProtocolSessionClose(protocol::base::Session* session) override;
    void onProtocolSessionStreamStatus(protocol::base::Session* session,
                                       const protocol::base::StreamStatusReport& report) override;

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
    const std::vector<StreamStatus>& SubStreams() const { return subStreams_; }
    const base::Channel::PeerList& UploadPeers() const { return uploadPeers_; }
    size_t DetectorCount() const { return detectors_.size(); }
    int32_t ReadyMask() const { return readyMask_; }
    // The face the sessions deliver to and the outputs are fed from.
    base::Media* Adapter() { return static_cast<RTMPSourceForMultiMediaAdapter*>(this); }

protected:
    // Hands every due frame of queue index to the fan-out; returns the
    // stream time the queue is due next. A frame handed on already (a peer
    // on trial delivers what the CDN still sends) or one older than a frame
    // handed on (it came too late for its place) goes, so every output sees
    // each frame once and each track's times rise. One far behind, beyond
    // twice the upload window, starts the stream over and is handed on.
    uint64_t dispatchQueue(uint32_t index, uint64_t position);
    void onSampleDispatch(uint32_t stage);

    // Peer scheduling.
    void Schedule(bool peersOnly);
    void investigatePeers(uint64_t playTime, bool forced);
    void addPeerDetector(const std::shared_ptr<base::Peer>& peer);
    bool applyPeer(const std::shared_ptr<base::Peer>& peer);
    void dropPeer(int32_t subStream);
    void rotateStablePeer();
    void requestFromStablePeer();

private:
    void initFromSource();
    bool IsReady() const;
    void ParseSequenceHeaders();
    void UpdateSamplingIntervals();
    // Marks a failed internal check in the log.
    static void LogErrorDetect(const char* operation, uint32_t line = __builtin_LINE());
    // Intake steps.
    void KeepForUpload(DispatchQueue& queue, uint64_t time, const Frame& frame);
    void CreditReceived(int32_t subStream, size_t length);
    void AdvancePlayTime(uint64_t time);
    void ForwardToUploadPeers(uint32_t index, uint32_t timestamp, const Frame& frame);
    bool IsRepeatOrLate(const DispatchQueue& queue, uint64_t time, const Frame& frame) const;
    // Schedule steps.
    void ScheduleP2pPeers(int64_t now);
    void WatchInvestigation(int64_t now);
    void RunPeriodicPart(int64_t now);
    void UpdateReadyMask();
    bool AllTracksReady() const;
    size_t HelloBudget() const;
    bool IsProvider(const base::Peer& peer) const;
    // Whether a provider or the active CDN node delivers the sub-stream and
    // has come as far as timestamp (32-bit stream time).
    bool DeliveredUpTo(int32_t subStream, uint32_t timestamp) const;
    bool IsUploadPeer(const base::Peer& peer) const;
    // A peer that named a sub-stream this stream does not have: the next
    // round closes it.
    void RejectPeer(base::Peer& peer, uint32_t subStream);
    void OnStatusAvailable(const std::shared_ptr<base::Peer>& peer, bool available, uint32_t subStream);
    void OnStatusRequesting(const std::shared_ptr<base::Peer>& peer);
    void JudgeDetectors(int64_t now, uint64_t playTime, bool& changed);
    std::shared_ptr<base::Peer> FindOtherPeer(const protocol::base::Session* session) const;
    bool SendCommand(base::Peer& peer, uint32_t type, uint32_t timestamp, int32_t subStream, base::Media* media,
                     bool flag);
    void ArmRound();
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
    uint32_t maxDetectors_ = 0;
    uint32_t uploadLimit_ = 0;
    int32_t readyMask_ = 0;
    uint32_t cacheWindow_ = kCacheWindow;
    uint32_t stageLength_ = kDispatchDelay / kToleratedMisses + 2;
    uint64_t investigationMark_ = 0;
    uint64_t investigationClock_ = 0;
    int64_t lastInvestigationCheck_ = 0;  // µs
    int64_t lastCdnRefresh_ = 0;          // µs
    int64_t lastLimitBroadcast_ = 0;      // µs
    std::vector<StreamStatus> subStreams_;
    std::vector<DispatchQueue> queues_;
    base::Channel::PeerList uploadPeers_;
    std::list<std::shared_ptr<PeerDetector>> detectors_;
    protocol::base::Timer dispatchTimer_;
    // The peer rounds have their own timer: the base's schedule timer
    // carries the reopening of failed transports.
    protocol::base::Timer roundTimer_;
};

}  // namespace logic::rtlstream
