#pragma once
#include <cstdint>
#include <memory>

#include "engine/core/supernode/Bitmap.h"
#include "engine/core/supernode/MetaPiece.h"

namespace json {
class Value;
}
namespace protocol::base {
class Message;
class Session;
}  // namespace protocol::base

namespace logic::rtlstream {
class Channel;
}

namespace logic::base {

struct PeerTestAccess;

// A channel's record of one protocol session (a CDN node or a P2P partner):
// the pieces it announced and delivered badly, its request state, and its
// send and receive totals and speed. Times are engine microseconds, speeds
// bytes per second. Engine thread only.
class Peer : public std::enable_shared_from_this<Peer> {
public:
    Peer();
    virtual ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // kind 0 addresses the TN id space, any other kind the PN one.
    bool HasPiece(int32_t kind, int64_t pieceId) const;
    void SetHas(int32_t kind, int64_t pieceId, bool value);
    void SetBad(int32_t kind, int64_t pieceId, bool value);

    void AddSent(int64_t pieces, int64_t bytes);
    // Bytes of a stream upload: the size of the last send stays as it was.
    void AddSentBytes(int64_t bytes);
    void CountSentMessage(const protocol::base::Message& message);
    void CountReceivedMessage(const protocol::base::Message& message);
    void StartSpeedWindow();
    // Computes the receive speed over the open window as of now.
    void SampleSpeed(int64_t now);
    void AddReceived(int64_t pieces, int64_t bytes);
    void AddReceivedBytes(int64_t bytes);
    // Takes the session's measured speed unless the peer is delivering bad pieces.
    void RefreshReceiveSpeed(int64_t now);
    void ToJson(json::Value& object) const;
    // A piece request to this P2P partner is waiting for its answer.
    bool HasRequestInFlight() const { return inFlightPiece_.receiveStartTime > 0; }
    // Bytes of the last AddSent.
    int64_t LastSendSize() const { return totalSendBytes_ - sendBytesBeforeLastSend_; }

    // Faster first; on equal speeds the one that timed out earlier.
    static bool Before(const Peer& a, const Peer& b);
    // Restarts the process-wide serial numbers (tests).
    static void ResetSerialNumbers();

    // The request and error state the channel's passes keep here; the send
    // and receive totals change only through the calls above.
    const std::shared_ptr<protocol::base::Session>& session() const { return session_; }
    void setSession(const std::shared_ptr<protocol::base::Session>& value) { session_ = value; }
    const core::supernode::Bitmap& badTn() const { return badTn_; }
    int64_t lastActiveTime() const { return lastActiveTime_; }
    void setLastActiveTime(int64_t value) { lastActiveTime_ = value; }
    int64_t lastTimeoutTime() const { return lastTimeoutTime_; }
    void setLastTimeoutTime(int64_t value) { lastTimeoutTime_ = value; }
    int64_t lastRangeSendTime() const { return lastRangeSendTime_; }
    void setLastRangeSendTime(int64_t value) { lastRangeSendTime_ = value; }
    int64_t totalSendBytes() const { return totalSendBytes_; }
    int64_t totalSendPieces() const { return totalSendPieces_; }
    int64_t totalReceiveBytes() const { return totalReceiveBytes_; }
    int64_t totalReceivePieces() const { return totalReceivePieces_; }
    int64_t totalChecksumErrors() const { return totalChecksumErrors_; }
    void setTotalChecksumErrors(int64_t value) { totalChecksumErrors_ = value; }
    int64_t totalInvalidErrors() const { return totalInvalidErrors_; }
    void setTotalInvalidErrors(int64_t value) { totalInvalidErrors_ = value; }
    int64_t totalSendRanges() const { return totalSendRanges_; }
    int64_t totalSendRequests() const { return totalSendRequests_; }
    void setTotalSendRequests(int64_t value) { totalSendRequests_ = value; }
    int64_t totalSendResponses() const { return totalSendResponses_; }
    int64_t totalReceiveRanges() const { return totalReceiveRanges_; }
    int64_t totalReceiveRequests() const { return totalReceiveRequests_; }
    int64_t totalReceiveResponses() const { return totalReceiveResponses_; }
    int64_t lastSendTime() const { return lastSendTime_; }
    int64_t lastReceiveSpeed() const { return lastReceiveSpeed_; }
    void setLastReceiveSpeed(int64_t value) { lastReceiveSpeed_ = value; }
    int64_t windowStartTime() const { return windowStartTime_; }
    int64_t serialNumber() const { return serialNumber_; }
    int64_t highestReceivedSegmentId() const { return highestReceivedSegmentId_; }
    void setHighestReceivedSegmentId(int64_t value) { highestReceivedSegmentId_ = value; }
    int64_t firstPendingSegmentId() const { return firstPendingSegmentId_; }
    void setFirstPendingSegmentId(int64_t value) { firstPendingSegmentId_ = value; }
    int64_t lastRequestTime() const { return lastRequestTime_; }
    void setLastRequestTime(int64_t value) { lastRequestTime_ = value; }
    int32_t failureCount() const { return failureCount_; }
    void setFailureCount(int32_t value) { failureCount_ = value; }
    int32_t consecutiveBadCount() const { return consecutiveBadCount_; }
    void setConsecutiveBadCount(int32_t value) { consecutiveBadCount_ = value; }
    int32_t pendingRequestCount() const { return pendingRequestCount_; }
    void setPendingRequestCount(int32_t value) { pendingRequestCount_ = value; }
    const core::supernode::MetaPiece& inFlightPiece() const { return inFlightPiece_; }
    void setInFlightPiece(const core::supernode::MetaPiece& value) { inFlightPiece_ = value; }
    int64_t lastSpeedSampleTime() const { return lastSpeedSampleTime_; }
    // The timeout pass and the response path mark the piece as no longer in
    // flight field by field, so they reach it in place.
    core::supernode::MetaPiece& mutableInFlightPiece() { return inFlightPiece_; }
    // The announced pieces of one kind; a ranges message rebuilds them in
    // place, counting the pieces newly learned.
    core::supernode::Bitmap& HasBits(int32_t kind) { return kind == 0 ? hasTn_ : hasPn_; }

    // What a real-time stream channel knows of a P2P partner: the sub-stream
    // it uploads, how its trials went, and whether it takes our upload.
    struct StreamState {
        int32_t subStream = -1;  // -1 until the peer reported one
        bool available = false;  // it has an upload slot for us
        bool passed = false;     // its last trial kept up with the play time
        bool uploading = false;  // it receives our upload sub-stream
        uint32_t timeouts = 0;
        int64_t lastTimeout = 0;                // µs, 0 never
        int64_t lastHello = 0;                  // µs
        int64_t openTime = 0;                   // µs the peer was added
        int32_t announcedUploadSubStream = -1;  // ours, as last told to the peer
        int64_t commandsSent = 0;
        int64_t hellosSent = 0;
        int64_t uploadGrants = 0;
        int64_t statusReports = 0;
        int64_t streamRequests = 0;
        int64_t thumbs = 0;
    };
    const StreamState& stream() const { return stream_; }

private:
    friend struct PeerTestAccess;
    // The real-time stream schedule keeps its per-peer trial state here and
    // updates it in place as commands, hellos and time-outs come and go; no
    // other class changes it.
    friend class rtlstream::Channel;
    StreamState& mutableStream() { return stream_; }

    core::supernode::Bitmap& BadBits(int32_t kind) { return kind == 0 ? badTn_ : badPn_; }

    std::shared_ptr<protocol::base::Session> session_;
    core::supernode::Bitmap hasTn_;
    core::supernode::Bitmap hasPn_;
    core::supernode::Bitmap badTn_;
    core::supernode::Bitmap badPn_;
    int64_t lastActiveTime_ = 0;
    int64_t lastTimeoutTime_ = 0;
    int64_t lastRangeSendTime_ = 0;
    int64_t totalSendBytes_ = 0;
    int64_t totalSendPieces_ = 0;
    int64_t totalReceiveBytes_ = 0;
    int64_t totalReceivePieces_ = 0;
    int64_t totalChecksumErrors_ = 0;
    int64_t totalInvalidErrors_ = 0;
    int64_t totalSendRanges_ = 0;
    int64_t totalSendRequests_ = 0;
    int64_t totalSendResponses_ = 0;
    int64_t totalReceiveRanges_ = 0;
    int64_t totalReceiveRequests_ = 0;
    int64_t totalReceiveResponses_ = 0;
    int64_t lastSendTime_ = 0;
    int64_t lastReceiveTime_ = 0;
    int64_t lastReceiveSpeed_ = -1;  // -1: no speed yet
    int64_t sendBytesBeforeLastSend_ = 0;
    int64_t windowReceiveBytes_ = 0;
    int64_t windowStartTime_ = 0;  // 0: no window open
    int64_t serialNumber_ = 0;
    int64_t highestReceivedSegmentId_ = -1;
    int64_t firstPendingSegmentId_ = -1;  // oldest segment with a request pending here
    int64_t lastRequestTime_ = 0;         // µs the last request went out
    int32_t failureCount_ = 0;
    int32_t consecutiveBadCount_ = 0;
    int32_t pendingRequestCount_ = 0;
    core::supernode::MetaPiece inFlightPiece_;
    StreamState stream_;
    int64_t lastSpeedSampleTime_ = 0;  // µs of the last SampleSpeed
};

}  // namespace logic::base
