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
}

namespace logic::base {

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
    bool HasRequestInFlight() const { return inFlightPiece.receiveStartTime > 0; }
    // Bytes of the last AddSent.
    int64_t LastSendSize() const { return totalSendBytes - sendBytesBeforeLastSend; }

    // Faster first; on equal speeds the one that timed out earlier.
    static bool Before(const Peer& a, const Peer& b);
    // Restarts the process-wide serial numbers (tests).
    static void ResetSerialNumbers();

    std::shared_ptr<protocol::base::Session> session;
    core::supernode::Bitmap hasTn;
    core::supernode::Bitmap hasPn;
    core::supernode::Bitmap badTn;
    core::supernode::Bitmap badPn;
    int64_t lastActiveTime = 0;
    int64_t lastTimeoutTime = 0;
    int64_t lastRangeSendTime = 0;
    int64_t totalSendBytes = 0;
    int64_t totalSendPieces = 0;
    int64_t totalReceiveBytes = 0;
    int64_t totalReceivePieces = 0;
    int64_t totalChecksumErrors = 0;
    int64_t totalInvalidErrors = 0;
    int64_t totalSendRanges = 0;
    int64_t totalSendRequests = 0;
    int64_t totalSendResponses = 0;
    int64_t totalReceiveRanges = 0;
    int64_t totalReceiveRequests = 0;
    int64_t totalReceiveResponses = 0;
    int64_t lastSendTime = 0;
    int64_t lastReceiveTime = 0;
    int64_t lastReceiveSpeed = -1;  // -1: no speed yet
    int64_t sendBytesBeforeLastSend = 0;
    int64_t windowReceiveBytes = 0;
    int64_t windowStartTime = 0;  // 0: no window open
    int64_t serialNumber = 0;
    int64_t highestReceivedSegmentId = -1;
    int64_t firstPendingSegmentId = -1;  // oldest segment with a request pending here
    int64_t lastRequestTime = 0;         // µs the last request went out
    int32_t failureCount = 0;
    int32_t consecutiveBadCount = 0;
    int32_t pendingRequestCount = 0;
    core::supernode::MetaPiece inFlightPiece;
    // What a real-time stream channel knows of a P2P partner: the sub-stream
    // it uploads, how its trials went, and whether it takes our upload.
    struct StreamState {
        int32_t subStream = -1;  // -1 until the peer reported one
        bool available = false;  // it has an upload slot for us
        bool passed = false;     // its last trial kept up with the play time
        bool uploading = false;  // it receives our upload sub-stream
        uint32_t timeouts = 0;
        int64_t lastTimeout = 0;  // µs, 0 never
        int64_t lastHello = 0;    // µs
        int64_t openTime = 0;     // µs the peer was added
        int32_t announcedUploadSubStream = -1;  // ours, as last told to the peer
        int64_t commandsSent = 0;
        int64_t hellosSent = 0;
        int64_t uploadGrants = 0;
        int64_t statusReports = 0;
        int64_t streamRequests = 0;
        int64_t thumbs = 0;
    };
    StreamState stream;
    int64_t lastSpeedSampleTime = 0;  // µs of the last SampleSpeed

private:
    core::supernode::Bitmap& HasBits(int32_t kind) { return kind == 0 ? hasTn : hasPn; }
    core::supernode::Bitmap& BadBits(int32_t kind) { return kind == 0 ? badTn : badPn; }
};

}  // namespace logic::base
