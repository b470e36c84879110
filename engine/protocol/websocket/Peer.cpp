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
using core::common::kLogTrace;

namespace {

constexpr core::common::LogScope kLog{"protocol::websocket::Peer"};

}  // namespace

Peer::Peer() : random(rand()) {}

Peer::~Peer() = default;

void Peer::Load(const json::Value& entry) {
    peerId = entry.find("peerid").asString();
    userIp = entry.find("userip").asString();
    port = static_cast<uint16_t>(entry.find("pport").asUInt());
    innerIp = entry.find("inip").asString();
    innerPort = static_cast<uint16_t>(entry.find("inport").asUInt());
}

bool Peer::Connect(Manager& manager) {
    CloseSession();
    kLog(kLogTrace, "Try to connect to remote peer(%s), %s:%u ...", peerId.c_str(), userIp.c_str(), port);
    connecting = true;
    attempts += 1;
    lastActivity = lastAttempt = GetTickMicroseconds();
    session = Session::MakeActive(manager, peerId, userIp, port);
    return session->Open();
}

bool Peer::Accept(Manager& manager, core::supernode::WebSocketConnection& connection) {
    CloseSession();
    lastActivity = lastAttempt = GetTickMicroseconds();
    session = Session::MakePassive(manager, peerId, connection);
    return session->Open();
}

void Peer::CloseSession() {
    connecting = false;
    if (!session) return;
    closedSessions += 1;
    // The session may call back while closing; it is dropped first.
    const std::shared_ptr<Session> closing = std::move(session);
    session.reset();
    closing->Close();
}

bool Peer::IsAlive(int64_t now, int64_t connectTimeout) const {
    if (!session) return false;
    if (session->IsConnected()) return now < lastActivity + kActivityTimeout;
    if (connecting) return now < lastActivity + connectTimeout;
    return false;
}

std::string Peer::GetUrl() const {
    return core::common::FormatString("ws://%s:%u/mtep-exchange-connection?inIp=%s&inPort=%u&peerId=%s", userIp.c_str(),
                                      port, innerIp.c_str(), innerPort, peerId.c_str());
}

bool Peer::ConnectOrder(const std::shared_ptr<Peer>& left, const std::shared_ptr<Peer>& right) {
    return std::tie(left->attempts, left->closedSessions, left->random) <
           std::tie(right->attempts, right->closedSessions, right->random);
}

}  // namespace protocol::websocket
