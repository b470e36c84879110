#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace json {
class Value;
}

namespace core::supernode {
class WebSocketConnection;
}

namespace protocol::websocket {

class Manager;
class Session;

// One entry of the websocket manager's peer table: a peer the tracker
// listed, or one that dialled this device's share server. Holds the current
// session, if any. Engine thread only.
class Peer : public std::enable_shared_from_this<Peer> {
public:
    // How long an open session stays alive without a received message (µs).
    static constexpr int64_t kActivityTimeout = 60000000;

    Peer();
    virtual ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // From one tracker list entry; "protocol", "weight" and "termid" are not used.
    void Load(const json::Value& entry);
    // Dials the peer with a new active session; the result of its Open.
    bool Connect(Manager& manager);
    // Takes a connection that dialled the share server as a new passive session.
    bool Accept(Manager& manager, core::supernode::WebSocketConnection& connection);
    void CloseSession();
    // A session with an open socket is alive while a message arrived within
    // the activity time-out; a dial whose socket is not open yet, for
    // connectTimeout (µs) from the dial.
    bool IsAlive(int64_t now, int64_t connectTimeout) const;
    // The URL other clients dial, with the inner address and the peer id.
    std::string GetUrl() const;
    // Dial order: fewer attempts, then fewer closed sessions, then the
    // random draw taken at creation.
    static bool ConnectOrder(const std::shared_ptr<Peer>& left, const std::shared_ptr<Peer>& right);

    std::string peerId;  // as the tracker sent it, or the lower-cased id of a peer that dialled in
    std::string userIp;  // public address, or where a dialled-in peer came from
    std::string innerIp;
    uint16_t port = 0;  // the port to dial, or a dialled-in peer's source port
    uint16_t innerPort = 0;
    bool listed = false;       // the tracker listed it: only these are dialled and shared
    int64_t lastActivity = 0;  // engine µs: last dial, open or received message
    int64_t lastAttempt = 0;   // engine µs: last dial or accept
    int64_t lastPeerList = 0;  // engine µs: the peer-list packet last went to it
    bool idFromQuery = false;  // a dialled-in peer gave its id as a query parameter
    int32_t attempts = 0;      // dials since the last completed handshake
    int32_t closedSessions = 0;
    int32_t random = 0;
    bool connecting = false;
    std::shared_ptr<Session> session;
};

}  // namespace protocol::websocket
