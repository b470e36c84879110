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

Peer::Peer() : serialNumber_(NextSerialNumber()) {}
Peer::~Peer() = default;

void Peer::ResetSerialNumbers() { peerSerialCounter = 0; }

bool Peer::HasPiece(int32_t kind, int64_t pieceId) const {
    const core::supernode::Bitmap& has = kind == 0 ? hasTn_ : hasPn_;
    const core::supernode::Bitmap& bad = kind == 0 ? badTn_ : badPn_;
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
    sendBytesBeforeLastSend_ = totalSendBytes_;
    totalSendBytes_ += bytes;
    totalSendPieces_ += pieces;
    lastSendTime_ = core::common::GetTickMicroseconds();
}

void Peer::AddSentBytes(int64_t bytes) {
    totalSendBytes_ += bytes;
    lastSendTime_ = core::common::GetTickMicroseconds();
}

void Peer::CountSentMessage(const protocol::base::Message& message) {
    if (!message.ranges.empty()) ++totalSendRanges_;
    totalSendRequests_ += static_cast<int64_t>(message.requests.size());
    totalSendResponses_ += static_cast<int64_t>(message.responses.size());
}

void Peer::CountReceivedMessage(const protocol::base::Message& message) {
    if (!message.ranges.empty()) ++totalReceiveRanges_;
    totalReceiveRequests_ += static_cast<int64_t>(message.requests.size());
    totalReceiveResponses_ += static_cast<int64_t>(message.responses.size());
}

void Peer::StartSpeedWindow() {
    windowReceiveBytes_ = totalReceiveBytes_;
    windowStartTime_ = core::common::GetTickMicroseconds();
}

void Peer::SampleSpeed(int64_t now) {
    lastSpeedSampleTime_ = now;
    if (windowStartTime_ > 0 && windowStartTime_ < now) {
        lastReceiveSpeed_ = (totalReceiveBytes_ - windowReceiveBytes_) * 1000000 / (now - windowStartTime_);
    }
}

void Peer::AddReceived(int64_t pieces, int64_t bytes) {
    totalReceivePieces_ += pieces;
    AddReceivedBytes(bytes);
}

void Peer::AddReceivedBytes(int64_t bytes) {
    const int64_t now = core::common::GetTickMicroseconds();
    totalReceiveBytes_ += bytes;
    lastReceiveTime_ = now;
    if (windowStartTime_ > 0 && windowStartTime_ < now) {
        lastReceiveSpeed_ = (totalReceiveBytes_ - windowReceiveBytes_) * 1000000 / (now - windowStartTime_);
    }
}

void Peer::RefreshReceiveSpeed(int64_t now) {
    if (consecutiveBadCount_ > 0 || !session_) return;
    const int64_t speed = session_->UpdateReceiveSpeed(now, pendingRequestCount_ > 0);
    if (speed >= 0) lastReceiveSpeed_ = speed;
}

bool Peer::Before(const Peer& a, const Peer& b) {
    if (a.lastReceiveSpeed_ != b.lastReceiveSpeed_) return a.lastReceiveSpeed_ > b.lastReceiveSpeed_;
    return a.lastTimeoutTime_ < b.lastTimeoutTime_;
}

void Peer::ToJson(json::Value& object) const {
    protocol::base::Session* s = session_.get();
    object["name"] = s ? s->name : std::string();
    object["type"] = protocol::base::GetProtocolName(s ? s->GetProtocolType() : -1);
    object["remoteId"] = s ? s->remoteId : std::string();
    object["remoteAddress"] = s ? s->addressText : std::string();
    object["remoteType"] = s ? s->terminalDescription : std::string();
    object["lastReceiveSpeed"] = json::Value(static_cast<json::Int64>(lastReceiveSpeed_));
    object["lastReceiveTime"] = json::Value(static_cast<json::Int64>(lastReceiveTime_));
    object["lastSendTime"] = json::Value(static_cast<json::Int64>(lastSendTime_));
    object["pendingRequestCount"] = pendingRequestCount_;
    const std::pair<const char*, int64_t> totals[] = {
        {"totalReceiveBytes", totalReceiveBytes_},
        {"totalReceivePieces", totalReceivePieces_},
        {"totalSendBytes", totalSendBytes_},
        {"totalSendPieces", totalSendPieces_},
        {"totalChecksumErrors", totalChecksumErrors_},
        {"totalInvalidErrors", totalInvalidErrors_},
        {"totalSendRanges", totalSendRanges_},
        {"totalSendRequests", totalSendRequests_},
        {"totalSendResponses", totalSendResponses_},
        {"totalReceiveRanges", totalReceiveRanges_},
        {"totalReceiveRequests", totalReceiveRequests_},
        {"totalReceiveResponses", totalReceiveResponses_},
    };
    for (const auto& [key, value] : totals) object[key] = json::Value(static_cast<json::Int64>(value));
}

}  // namespace logic::base
