#include "engine/logic/base/Peer.h"

#include "engine/core/common/Clock.h"
#include "engine/core/json/Value.h"
#include "engine/protocol/base/Message.h"
#include "engine/protocol/base/ProtocolType.h"
#include "engine/protocol/base/Session.h"

namespace logic::base {

namespace {

// Serial numbers of peers across all channels; starts again at 1 when it
// would overflow.
int64_t peerSerialCounter = 0;

int64_t NextSerialNumber() {
    if (peerSerialCounter < 0 || peerSerialCounter == INT64_MAX) peerSerialCounter = 0;
    return ++peerSerialCounter;
}

}  // namespace

Peer::Peer() : serialNumber(NextSerialNumber()) {}
Peer::~Peer() = default;

void Peer::ResetSerialNumbers() { peerSerialCounter = 0; }

bool Peer::HasPiece(int32_t kind, int64_t pieceId) const {
    const core::supernode::Bitmap& has = kind == 0 ? hasTn : hasPn;
    const core::supernode::Bitmap& bad = kind == 0 ? badTn : badPn;
    return has.Test(pieceId) && !bad.Test(pieceId);
}

void Peer::SetHas(int32_t kind, int64_t pieceId, bool value) {
    if (value) {
        HasBits(kind).Set(pieceId);
    } else {
        HasBits(kind).Clear(pieceId);
    }
}

void Peer::SetBad(int32_t kind, int64_t pieceId, bool value) {
    if (value) {
        BadBits(kind).Set(pieceId);
    } else {
        BadBits(kind).Clear(pieceId);
    }
}

void Peer::AddSent(int64_t pieces, int64_t bytes) {
    sendBytesBeforeLastSend = totalSendBytes;
    totalSendBytes += bytes;
    totalSendPieces += pieces;
    lastSendTime = core::common::GetTickMicroseconds();
}

void Peer::AddSentBytes(int64_t bytes) {
    totalSendBytes += bytes;
    lastSendTime = core::common::GetTickMicroseconds();
}

void Peer::CountSentMessage(const protocol::base::Message& message) {
    if (!message.ranges.empty()) ++totalSendRanges;
    totalSendRequests += static_cast<int64_t>(message.requests.size());
    totalSendResponses += static_cast<int64_t>(message.responses.size());
}

void Peer::CountReceivedMessage(const protocol::base::Message& message) {
    if (!message.ranges.empty()) ++totalReceiveRanges;
    totalReceiveRequests += static_cast<int64_t>(message.requests.size());
    totalReceiveResponses += static_cast<int64_t>(message.responses.size());
}

void Peer::StartSpeedWindow() {
    windowReceiveBytes = totalReceiveBytes;
    windowStartTime = core::common::GetTickMicroseconds();
}

void Peer::SampleSpeed(int64_t now) {
    lastSpeedSampleTime = now;
    if (windowStartTime > 0 && windowStartTime < now) {
        lastReceiveSpeed = (totalReceiveBytes - windowReceiveBytes) * 1000000 / (now - windowStartTime);
    }
}

void Peer::AddReceived(int64_t pieces, int64_t bytes) {
    totalReceivePieces += pieces;
    AddReceivedBytes(bytes);
}

void Peer::AddReceivedBytes(int64_t bytes) {
    const int64_t now = core::common::GetTickMicroseconds();
    totalReceiveBytes += bytes;
    lastReceiveTime = now;
    if (windowStartTime > 0 && windowStartTime < now) {
        lastReceiveSpeed = (totalReceiveBytes - windowReceiveBytes) * 1000000 / (now - windowStartTime);
    }
}

void Peer::RefreshReceiveSpeed(int64_t now) {
    if (consecutiveBadCount > 0 || !session) return;
    const int64_t speed = session->UpdateReceiveSpeed(now, pendingRequestCount > 0);
    if (speed >= 0) lastReceiveSpeed = speed;
}

bool Peer::Before(const Peer& a, const Peer& b) {
    if (a.lastReceiveSpeed != b.lastReceiveSpeed) return a.lastReceiveSpeed > b.lastReceiveSpeed;
    return a.lastTimeoutTime < b.lastTimeoutTime;
}

void Peer::ToJson(json::Value& object) const {
    protocol::base::Session* s = session.get();
    object["name"] = s ? s->name : std::string();
    object["type"] = protocol::base::GetProtocolName(s ? s->GetProtocolType() : -1);
    object["remoteId"] = s ? s->remoteId : std::string();
    object["remoteAddress"] = s ? s->addressText : std::string();
    object["remoteType"] = s ? s->terminalDescription : std::string();
    object["lastReceiveSpeed"] = json::Value(static_cast<json::Int64>(lastReceiveSpeed));
    object["lastReceiveTime"] = json::Value(static_cast<json::Int64>(lastReceiveTime));
    object["lastSendTime"] = json::Value(static_cast<json::Int64>(lastSendTime));
    object["pendingRequestCount"] = pendingRequestCount;
    const std::pair<const char*, int64_t> totals[] = {
        {"totalReceiveBytes", totalReceiveBytes},
        {"totalReceivePieces", totalReceivePieces},
        {"totalSendBytes", totalSendBytes},
        {"totalSendPieces", totalSendPieces},
        {"totalChecksumErrors", totalChecksumErrors},
        {"totalInvalidErrors", totalInvalidErrors},
        {"totalSendRanges", totalSendRanges},
        {"totalSendRequests", totalSendRequests},
        {"totalSendResponses", totalSendResponses},
        {"totalReceiveRanges", totalReceiveRanges},
        {"totalReceiveRequests", totalReceiveRequests},
        {"totalReceiveResponses", totalReceiveResponses},
    };
    for (const auto& [key, value] : totals) object[key] = json::Value(static_cast<json::Int64>(value));
}

}  // namespace logic::base
