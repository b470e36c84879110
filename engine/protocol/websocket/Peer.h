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
struct PeerTestAccess;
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

    const std::string& peerId() const { return peerId_; }
    void setPeerId(const std::string& id) { peerId_ = id; }
    const std::string& userIp() const { return userIp_; }
    void setUserIp(const std::string& address) { userIp_ = address; }
    uint16_t port() const { return port_; }
    void setPort(uint16_t port) { port_ = port; }
    bool listed() const { return listed_; }
    void setListed(bool listed) { listed_ = listed; }
    int64_t lastActivity() const { return lastActivity_; }
    void setLastActivity(int64_t micros) { lastActivity_ = micros; }
    int64_t lastAttempt() const { return lastAttempt_; }
    void setLastAttempt(int64_t micros) { lastAttempt_ = micros; }
    int64_t lastPeerList() const { return lastPeerList_; }
    void setLastPeerList(int64_t micros) { lastPeerList_ = micros; }
    bool idFromQuery() const { return idFromQuery_; }
    void setIdFromQuery(bool fromQuery) { idFromQuery_ = fromQuery; }
    int32_t attempts() const { return attempts_; }
    void setAttempts(int32_t attempts) { attempts_ = attempts; }
    int32_t closedSessions() const { return closedSessions_; }
    const std::shared_ptr<Session>& session() const { return session_; }

private:
    friend struct PeerTestAccess;

    std::string peerId_;  // as the tracker sent it, or the lower-cased id of a peer that dialled in
    std::string userIp_;  // public address, or where a dialled-in peer came from
    std::string innerIp_;
    uint16_t port_ = 0;  // the port to dial, or a dialled-in peer's source port
    uint16_t innerPort_ = 0;
    bool listed_ = false;       // the tracker listed it: only these are dialled and shared
    int64_t lastActivity_ = 0;  // engine µs: last dial, open or received message
    int64_t lastAttempt_ = 0;   // engine µs: last dial or accept
    int64_t lastPeerList_ = 0;  // engine µs: the peer-list packet last went to it
    bool idFromQuery_ = false;  // a dialled-in peer gave its id as a query parameter
    int32_t attempts_ = 0;      // dials since the last completed handshake
    int32_t closedSessions_ = 0;
    int32_t random_ = 0;
    bool connecting_ = false;
    std::shared_ptr<Session> session_;
};

}  // namespace protocol::websocket
