#include "engine/protocol/websocket/Peer.h"

#include <cstdlib>
#include <tuple>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/json/Value.h"
#include "engine/protocol/websocket/Session.h"

namespace protocol::websocket {

using core::common::GetTickMicroseconds;
using namespace core::common::log_names;

namespace {

constexpr core::common::LogScope kPeerLog{"protocol::websocket::Peer"};

}  // namespace

Peer::Peer() : random_(rand()) {}

Peer::~Peer() = default;

void Peer::Load(const json::Value& entry) {
    peerId_ = entry.find("peerid").asString();
    userIp_ = entry.find("userip").asString();
    port_ = static_cast<uint16_t>(entry.find("pport").asUInt());
    innerIp_ = entry.find("inip").asString();
    innerPort_ = static_cast<uint16_t>(entry.find("inport").asUInt());
}

bool Peer::Connect(Manager& manager) {
    CloseSession();
    kPeerLog(kLogTrace, "Try to connect to remote peer(%s), %s:%u ...", peerId_.c_str(), userIp_.c_str(), port_);
    connecting_ = true;
    attempts_ += 1;
    lastActivity_ = lastAttempt_ = GetTickMicroseconds();
    session_ = Session::MakeActive(manager, peerId_, userIp_, port_);
    return session_->Open();
}

bool Peer::Accept(Manager& manager, core::supernode::WebSocketConnection& connection) {
    CloseSession();
    lastActivity_ = lastAttempt_ = GetTickMicroseconds();
    session_ = Session::MakePassive(manager, peerId_, connection);
    return session_->Open();
}

void Peer::CloseSession() {
    connecting_ = false;
    if (!session_) return;
    closedSessions_ += 1;
    // The session may call back while closing; it is dropped first.
    const std::shared_ptr<Session> closing = std::move(session_);
    session_.reset();
    closing->Close();
}

bool Peer::IsAlive(int64_t now, int64_t connectTimeout) const {
    if (!session_) return false;
    if (session_->IsConnected()) return now < lastActivity_ + kActivityTimeout;
    if (connecting_) return now < lastActivity_ + connectTimeout;
    return false;
}

std::string Peer::GetUrl() const {
    return core::common::FormatString("ws://%s:%u/mtep-exchange-connection?inIp=%s&inPort=%u&peerId=%s",
                                      userIp_.c_str(), port_, innerIp_.c_str(), innerPort_, peerId_.c_str());
}

bool Peer::ConnectOrder(const std::shared_ptr<Peer>& left, const std::shared_ptr<Peer>& right) {
    return std::tie(left->attempts_, left->closedSessions_, left->random_) <
           std::tie(right->attempts_, right->closedSessions_, right->random_);
}

}  // namespace protocol::websocket
