#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/protocol/base/Session.h"

namespace json {
class Value;
}

namespace core::supernode {
class WebSocketClient;
class WebSocketConnection;
}  // namespace core::supernode

namespace protocol::websocket {

class Manager;

// The exchange with one websocket peer: active when this device dialled the
// peer (a websocket client), passive when the peer dialled the share server
// (one of its connections). Every message is one packet in one binary
// websocket message. The manager receives the endpoint's events and finds
// the session through its peer. Engine thread only.
class Session : public base::Session {
public:
    static constexpr const char* kExchangePath = "/mtep-exchange-connection";

    static std::shared_ptr<Session> MakeActive(Manager& manager, const std::string& peerId, const std::string& host,
                                               uint16_t port);
    static std::shared_ptr<Session> MakePassive(Manager& manager, const std::string& peerId,
                                                core::supernode::WebSocketConnection& connection);

    Session(Manager& manager, const std::string& peerId);
    ~Session() override;

    // Dials an active session's peer; a passive one is already connected.
    bool Open() override;
    // Ends the connection without telling anyone.
    bool Close() override;
    bool SendMessage(const base::Message& message) override;
    // The websocket endpoint is open.
    bool IsConnected() const override;

    bool SendBinary(const std::string& bytes);
    bool SendJson(const json::Value& value);
    // Reads the remote's X-MTEP data: each item from headers under its
    // lower-case header name, else from second under its camel-case key.
    void ParseRemoteInfo(const std::map<std::string, std::string>& headers,
                         const std::map<std::string, std::string>& second);
    // The remote declared the id we know it by and the same P2P group.
    bool CheckSameClient(const std::string& groupId) const;

    bool UsesClient(const core::supernode::WebSocketClient* endpoint) const;
    bool UsesConnection(const core::supernode::WebSocketConnection* endpoint) const;

    Manager& owner;
    bool passive = false;
    std::string host;  // active only: where to dial
    uint16_t port = 0;
    std::string remoteClientId;  // as the remote declared it
    std::shared_ptr<core::supernode::WebSocketClient> client;
    std::shared_ptr<core::supernode::WebSocketConnection> connection;
    std::vector<std::string> texts;  // always empty: sent with every message
    std::map<std::string, std::string> businessParams;
};

}  // namespace protocol::websocket
