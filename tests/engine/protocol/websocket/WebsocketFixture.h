#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/supernode/WebSocketClient.h"
#include "engine/core/supernode/WebSocketConnection.h"
#include "engine/core/supernode/WebSocketServer.h"
#include "engine/protocol/base/Pool.h"
#include "engine/protocol/websocket/Manager.h"
#include "tests/engine/core/common/FixedDeviceProbe.h"
#include "tests/engine/protocol/ChannelStandIn.h"
#include "tests/support/LoopbackHttpServer.h"

namespace protocoltest {

// The channel's view of a websocket manager: opens, closes and messages.
class WebsocketEvents : public RecordingListener {
public:
    void onProtocolManagerOpen(protocol::base::Manager*, int32_t code) override { managerOpens.push_back(code); }
    void onProtocolManagerUpnpMap(protocol::base::Manager*, int32_t code) override { upnpCodes.push_back(code); }
    void onProtocolSessionClose(protocol::base::Session* session) override { closedSessions.push_back(session); }

    std::vector<int32_t> managerOpens;
    std::vector<int32_t> upnpCodes;
    std::vector<protocol::base::Session*> closedSessions;
};

// Another peer on loopback, as a websocket client that dials the share
// server or as a websocket server that the manager dials.
class RemotePeer : public core::supernode::WebSocketClientListener,
                   public core::supernode::WebSocketConnectionListener {
public:
    RemotePeer() = default;
    // A pending read of the client must not reach a peer that is gone.
    ~RemotePeer() {
        if (client) client->Close();
        if (accepted) accepted->Close();
    }

    void OnOpen(core::supernode::WebSocketClient*, int error) override { openErrors.push_back(error); }
    void OnMessage(core::supernode::WebSocketClient*, const char* data, size_t size) override {
        received.emplace_back(data, size);
    }
    void OnClose(core::supernode::WebSocketClient*) override { closes += 1; }
    bool OnOpen(core::supernode::WebSocketConnection* connection) override {
        connection->AddResponseHeaders(replyHeaders);
        requestHeaders = connection->GetRequest().headers;
        accepted = connection->shared_from_this();
        return true;
    }
    void OnClose(core::supernode::WebSocketConnection*) override { closes += 1; }
    void OnMessage(core::supernode::WebSocketConnection*, const char* data, size_t size) override {
        received.emplace_back(data, size);
    }

    std::vector<int> openErrors;
    std::vector<std::string> received;
    int closes = 0;
    std::map<std::string, std::string> replyHeaders;    // server side: extra 101 lines
    std::map<std::string, std::string> requestHeaders;  // server side: what the dial sent
    std::shared_ptr<core::supernode::WebSocketConnection> accepted;
    std::shared_ptr<core::supernode::WebSocketClient> client;  // client side: the dial
};

// A websocket manager of one channel with a fake tracker on loopback and a
// clock that moves only when the test advances it.
class WebsocketManagerFixture : public ::testing::Test, protected ChannelStandIn {
protected:
    static constexpr const char* kGroup = "group-1";

    WebsocketManagerFixture();
    void SetUp() override;
    void TearDown() override;

    void SetTrackerReply(const std::string& body);
    // One "peerlist" entry.
    static std::string Entry(const std::string& id, const std::string& ip, uint32_t port);
    static std::string Reply(const std::vector<std::string>& entries, const std::string& host = "203.0.113.7");
    // The X-MTEP headers another client of the same group sends.
    static std::map<std::string, std::string> MtepHeaders(const std::string& id, const std::string& group = kGroup);
    // Opens the manager and waits for its first tracker reply.
    void OpenManager();
    // A client that dials the share server with these headers and query.
    std::shared_ptr<core::supernode::WebSocketClient> Dial(RemotePeer& remote,
                                                           const std::map<std::string, std::string>& headers,
                                                           const std::string& query = "");
    bool RunUntil(const std::function<bool()>& done, double seconds = 10.0) { return io.runUntil(done, seconds); }

    std::shared_ptr<core::common::FixedDeviceProbe> probe;
    WebsocketEvents events;
    std::shared_ptr<protocol::base::Pool> pool;
    std::shared_ptr<protocol::websocket::Manager> manager;
    std::mutex trackerLock;
    std::string trackerBody;
    std::unique_ptr<nettest::LoopbackHttpServer> tracker;
};

}  // namespace protocoltest
