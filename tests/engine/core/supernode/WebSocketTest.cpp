#include <gtest/gtest.h>

#include <future>
#include <set>
#include <sys/socket.h>
#include <sys/time.h>

#include "engine/core/common/MD5.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/WebSocketClient.h"
#include "engine/core/supernode/WebSocketServer.h"
#include "platform/foundation/Asio.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/engine/core/supernode/WebSocketConnectionTestAccess.h"
#include "tests/engine/core/supernode/WebSocketPythonPeer.h"
#include "tests/support/EngineLoop.h"
#include "tests/support/FreePort.h"

using core::supernode::WebSocketClient;
using core::supernode::WebSocketClientListener;
using core::supernode::WebSocketConnection;
using core::supernode::WebSocketConnectionListener;
using core::supernode::WebSocketServer;
using supernodetest::WebSocketPythonPeer;

namespace {

std::string Bytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// What a plain TCP client read from 127.0.0.1:port after sending bytes:
// everything until the server closed, or until `enough` bytes came.
struct RawReply {
    std::string bytes;
    bool closedByServer = false;
};

RawReply RawExchange(uint32_t port, const std::string& request, size_t enough = SIZE_MAX) {
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket socket(context);
    socket.connect({boost::asio::ip::make_address_v4("127.0.0.1"), static_cast<uint16_t>(port)});
    timeval timeout{10, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    boost::system::error_code error;
    boost::asio::write(socket, boost::asio::buffer(request), error);
    RawReply reply;
    std::array<char, 65536> buffer;
    while (!error && reply.bytes.size() < enough) {
        const size_t count = socket.read_some(boost::asio::buffer(buffer), error);
        reply.bytes.append(buffer.data(), count);
    }
    reply.closedByServer = error == boost::asio::error::eof || error == boost::asio::error::connection_reset;
    return reply;
}

std::string Upgrade(const std::string& extraHeaders =
                        "Sec-WebSocket-Version: 13\r\n"
                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n") {
    return "GET /mtep-exchange-connection HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
           "Connection: Upgrade\r\n" +
           extraHeaders + "\r\n";
}

class WebSocketTest : public ::testing::Test, public WebSocketClientListener, public WebSocketConnectionListener {
protected:
    // First, so that it goes after everything that logs.
    supernodetest::QuietEngineLog log_;

    // The client's side.
    void OnOpen(WebSocketClient* client, int error) override {
        clientEvents.push_back("open " + std::to_string(error));
        if (sendOnOpen) sentOnOpen = client->Send(false, "after-open");
    }
    void OnMessage(WebSocketClient*, const char* data, size_t size) override {
        clientEvents.push_back("message " + std::string(data, size));
    }
    void OnClose(WebSocketClient*) override { clientEvents.push_back("close"); }

    // The server's side.
    bool OnOpen(WebSocketConnection* connection) override {
        openedPaths.push_back(connection->GetRequest().path);
        openedHeaders = connection->GetRequest().headers;
        connection->AddResponseHeaders(replyHeaders);
        lastConnection = connection;
        return acceptClients;
    }
    void OnClose(WebSocketConnection* connection) override {
        ++serverCloses;
        if (connection == lastConnection) lastConnection = nullptr;
    }
    void OnMessage(WebSocketConnection* connection, const char* data, size_t size) override {
        serverMessages.emplace_back(data, size);
        if (onServerMessage) onServerMessage(connection);
    }

    uint32_t StartServer() {
        uint32_t port = 0;
        EXPECT_TRUE(server.Start("127.0.0.1", port, false, true));
        return port;
    }

    std::shared_ptr<WebSocketClient> Connect(const std::string& url,
                                             std::map<std::string, std::string> requestHeaders = {}) {
        WebSocketClient::Settings settings;
        settings.tag = "test";
        settings.requestHeaders = std::move(requestHeaders);
        auto client = std::make_shared<WebSocketClient>(loop.context(), this, std::move(settings));
        client->Connect(url);
        return client;
    }

    template <typename T>
    T RunWhile(std::future<T>& pending) {
        EXPECT_TRUE(
            loop.runUntil([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30));
        return pending.get();
    }

    testsupport::EngineLoop loop;
    WebSocketServer server{"share", loop.context(), *this};

    std::vector<std::string> clientEvents;
    bool sendOnOpen = false;
    bool sentOnOpen = false;

    bool acceptClients = true;
    std::map<std::string, std::string> replyHeaders;
    std::vector<std::string> openedPaths;
    std::map<std::string, std::string> openedHeaders;
    std::vector<std::string> serverMessages;
    std::function<void(WebSocketConnection*)> onServerMessage;
    WebSocketConnection* lastConnection = nullptr;
    int serverCloses = 0;
};

TEST_F(WebSocketTest, PythonClientTalksToOurServer) {
    const uint32_t port = StartServer();
    const std::string big = Bytes(70000);
    onServerMessage = [&](WebSocketConnection* connection) {
        if (serverMessages.size() != 3) return;
        json::Value reply;
        reply["a"] = 1;
        EXPECT_TRUE(connection->SendJson(reply));
        EXPECT_TRUE(connection->Send(true, big));
    };
    WebSocketPythonPeer python({"client", std::to_string(port)});
    ASSERT_TRUE(loop.runUntil([&] { return python.Finished(); }, 30));
    const auto lines = python.Lines();
    EXPECT_TRUE(Contains(lines, "accept ok")) << testing::PrintToString(lines);
    EXPECT_TRUE(Contains(lines, "status SuperNode WebSocket Server/0.9.86"));
    EXPECT_TRUE(Contains(lines, "text {\"a\":1}")) << testing::PrintToString(lines);
    EXPECT_TRUE(Contains(lines, "binary 70000 " + core::common::MD5::HexString(big)));
    // Masked frames of the three length forms, each delivered once.
    ASSERT_EQ(serverMessages.size(), 3u);
    EXPECT_EQ(serverMessages[0], "hello");
    EXPECT_EQ(serverMessages[1], Bytes(126).substr(0, 126));
    EXPECT_EQ(serverMessages[2], big);
    EXPECT_EQ(openedPaths, std::vector<std::string>{"/mtep"});
    EXPECT_TRUE(loop.runUntil([&] { return serverCloses == 1; }));
}

TEST_F(WebSocketTest, OurClientTalksToPythonServer) {
    WebSocketPythonPeer python({"server"});
    const int port = python.WaitForPort();
    ASSERT_GT(port, 0) << testing::PrintToString(python.Lines());
    auto client = Connect("ws://127.0.0.1:" + std::to_string(port) + "/room?x=1");
    ASSERT_TRUE(loop.runUntil([&] { return clientEvents.size() >= 2; }));
    // The fragmented message arrives whole, after the handshake.
    EXPECT_EQ(clientEvents, (std::vector<std::string>{"open 0", "message abcdef"}));
    EXPECT_EQ(client->GetReply().responseCode, 101);
    EXPECT_TRUE(client->Send(true, Bytes(70000)));
    EXPECT_TRUE(client->Send(false, "close"));
    // The server's close frame ends the connection.
    ASSERT_TRUE(loop.runUntil([&] { return clientEvents.size() >= 3; }));
    EXPECT_EQ(clientEvents.back(), "close");
    EXPECT_FALSE(client->IsOpen());
    ASSERT_TRUE(loop.runUntil([&] { return python.Finished(); }, 30));
    const auto lines = python.Lines();
    EXPECT_TRUE(Contains(lines, "path /room?x=1 127.0.0.1:" + std::to_string(port))) << testing::PrintToString(lines);
    EXPECT_TRUE(Contains(lines, "received 70000"));
    EXPECT_TRUE(Contains(lines, "received close"));
}

TEST_F(WebSocketTest, ClientSendsNothingUnlessTheReplyProvesTheUpgrade) {
    struct Case {
        std::string reply;
        std::vector<std::string> events;
        bool sends;
    };
    const std::vector<Case> cases = {
        {"HTTP/1.1 200 OK\\r\\nSec-WebSocket-Accept: {accept}\\r\\n\\r\\n", {"open 12", "close"}, false},
        {"HTTP/1.1 101 Switching Protocols\\r\\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kK+GEYDwt7nG1M=\\r\\n\\r\\n",
         {"open 12", "close"},
         false},
        {"HTTP/1.1 101 Switching Protocols\\r\\n\\r\\n", {"open 12", "close"}, false},
        {"HTTP/1.1 101\\r\\nSec-WebSocket-Accept: {accept}\\r\\n\\r\\n", {"open 12", "close"}, false},
        // A first frame in the same packet as the reply comes after OnOpen.
        {"HTTP/1.1 101 Switching Protocols\\r\\nSec-WebSocket-Accept: {accept}\\r\\n\\r\\n\\x81\\x02hi",
         {"open 0", "message hi", "close"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        clientEvents.clear();
        sendOnOpen = true;
        WebSocketPythonPeer python({"raw", c.reply});
        const int port = python.WaitForPort();
        ASSERT_GT(port, 0);
        auto client = Connect("ws://127.0.0.1:" + std::to_string(port) + "/");
        ASSERT_TRUE(loop.runUntil(
            [&] { return python.Finished() && !clientEvents.empty() && clientEvents.back() == "close"; }, 30));
        EXPECT_EQ(clientEvents, c.events);
        EXPECT_EQ(sentOnOpen, c.sends);
        const auto lines = python.Lines();
        EXPECT_EQ(Contains(lines, "after-head 0"), !c.sends) << testing::PrintToString(lines);
    }
}

TEST_F(WebSocketTest, OurClientAndServerExchangeMessagesAndHeaders) {
    const uint32_t port = StartServer();
    replyHeaders = {{"X-Reply", "1\n2"}};
    auto client = Connect("ws://127.0.0.1:" + std::to_string(port) + "/mtep-exchange-connection?peer=7",
                          {{"X-MTEP-Test", "a\r\nb"}});
    ASSERT_TRUE(loop.runUntil([&] { return !clientEvents.empty(); }));
    ASSERT_EQ(clientEvents[0], "open 0");
    EXPECT_EQ(openedHeaders["x-mtep-test"], "a\\r\\nb");
    EXPECT_EQ(client->GetReply().responseHeaders.at("x-reply"), "1\\n2");
    ASSERT_NE(lastConnection, nullptr);
    EXPECT_EQ(lastConnection->GetRequest().params.at("peer"), "7");

    for (size_t size : {size_t{125}, size_t{126}, size_t{65535}, size_t{65536}}) {
        EXPECT_TRUE(client->Send(true, Bytes(size)));
        EXPECT_TRUE(lastConnection->Send(false, Bytes(size)));
    }
    ASSERT_TRUE(loop.runUntil([&] { return serverMessages.size() == 4 && clientEvents.size() == 5; }));
    for (size_t i = 0; i < 4; ++i) {
        const size_t size = std::vector<size_t>{125, 126, 65535, 65536}[i];
        EXPECT_EQ(serverMessages[i], Bytes(size));
        EXPECT_EQ(clientEvents[i + 1], "message " + Bytes(size));
    }
    client->Close();
    EXPECT_TRUE(loop.runUntil([&] { return serverCloses == 1; }));
    EXPECT_EQ(clientEvents.back(), "message " + Bytes(65536)) << "Close tells its own owner nothing";
}

TEST_F(WebSocketTest, CrossDomainPolicyRequestsAreAnswered) {
    const uint32_t port = StartServer();
    const std::string document =
        "<?xml version=\"1.0\"?>\r\n<cross-domain-policy><allow-access-from domain=\"*\" /></cross-domain-policy>";
    auto crossDomain = std::async(std::launch::async, RawExchange, port,
                                  "GET /crossdomain.xml HTTP/1.1\r\nHost: x\r\n\r\nignored bytes", SIZE_MAX);
    const RawReply file = RunWhile(crossDomain);
    EXPECT_EQ(file.bytes,
              "HTTP/1.1 200 OK\r\nConnection: close\r\nServer: SuperNode WebSocket Server/0.9.86\r\n"
              "Content-Length: 98\r\nContent-Type: text/xml\r\nAccess-Control-Allow-Origin: *\r\n"
              "Access-Control-Allow-Credentials: true\r\n\r\n" +
                  document);
    EXPECT_TRUE(file.closedByServer);

    const std::string policy =
        "<cross-domain-policy>\r\n<site-control permitted-cross-domain-policies=\"master-only\"/>"
        "<allow-access-from domain=\"*\" to-ports=\"*\"/></cross-domain-policy>";
    auto socketPolicy = std::async(std::launch::async, RawExchange, port, std::string("<policy-file-request/>\0", 23),
                                   policy.size() + 1);
    EXPECT_EQ(RunWhile(socketPolicy).bytes, policy + std::string(1, '\0'));
    EXPECT_TRUE(openedPaths.empty());
}

TEST_F(WebSocketTest, ServerClosesOnBadHandshakeOrOversizedInput) {
    const uint32_t port = StartServer();
    server.maxMessageSize = 1000;
    // A masked binary frame's header; final unless told otherwise.
    auto header = [](uint8_t lengthCode, const std::string& extended, bool final = true) {
        return std::string{static_cast<char>(final ? 0x82 : 0x02), static_cast<char>(0x80 | lengthCode)} + extended +
               "mask";
    };
    struct Case {
        const char* name;
        std::string request;
        bool upgraded;
    };
    const std::vector<Case> cases = {
        {"version 8", Upgrade("Sec-WebSocket-Version: 8\r\nSec-WebSocket-Key: abc\r\n"), false},
        {"no key", Upgrade("Sec-WebSocket-Version: 13\r\n"), false},
        {"head over 100 KiB", "GET / HTTP/1.1\r\nX: " + std::string(110000, 'a'), false},
        {"policy request without its end", "<policy" + std::string(110000, 'a'), false},
        {"64-bit length, top bit set", Upgrade() + header(127, std::string("\x80\0\0\0\0\0\0\x05", 8)), true},
        {"64-bit length above the limit", Upgrade() + header(127, std::string("\0\0\0\0\0\0\x03\xe9", 8)), true},
        {"16-bit length above the limit", Upgrade() + header(126, "\x03\xe9"), true},
        {"fragments above the limit",
         Upgrade() + header(126, "\x01\xf4", false) + std::string(500, 'x') + header(126, "\x01\xf5"), true},
        {"close frame", Upgrade() + std::string("\x88\x80mask", 6), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int closesBefore = serverCloses;
        auto pending = std::async(std::launch::async, RawExchange, port, c.request, SIZE_MAX);
        const RawReply reply = RunWhile(pending);
        EXPECT_TRUE(reply.closedByServer);
        EXPECT_EQ(reply.bytes.rfind("HTTP/1.1 101 Switching Protocols\r\n", 0) == 0, c.upgraded) << reply.bytes;
        if (c.upgraded) {
            EXPECT_NE(reply.bytes.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos);
        }
        EXPECT_TRUE(loop.runUntil([&] { return serverCloses == closesBefore + 1; }));
        EXPECT_TRUE(server.connections.empty());
    }
    EXPECT_TRUE(serverMessages.empty());
}

TEST_F(WebSocketTest, RefusedClientGetsNoReplyAndStopClosesQuietly) {
    const uint32_t port = StartServer();
    acceptClients = false;
    auto refused = std::async(std::launch::async, RawExchange, port, Upgrade(), SIZE_MAX);
    const RawReply reply = RunWhile(refused);
    EXPECT_EQ(reply.bytes, "");
    EXPECT_TRUE(reply.closedByServer);
    EXPECT_TRUE(loop.runUntil([&] { return serverCloses == 1; }));

    acceptClients = true;
    auto client = Connect("ws://127.0.0.1:" + std::to_string(port) + "/");
    ASSERT_TRUE(loop.runUntil([&] { return !clientEvents.empty(); }));
    EXPECT_EQ(server.connections.size(), 1u);
    server.Stop();
    EXPECT_TRUE(server.connections.empty());
    ASSERT_TRUE(loop.runUntil([&] { return clientEvents.size() == 2; }));
    EXPECT_EQ(clientEvents[1], "close");
    EXPECT_EQ(serverCloses, 1) << "Stop tells the listener nothing";
}

TEST_F(WebSocketTest, IdleConnectionsCloseWhenTheNextClientArrives) {
    const uint32_t port = StartServer();
    auto first = Connect("ws://127.0.0.1:" + std::to_string(port) + "/");
    ASSERT_TRUE(loop.runUntil([&] { return clientEvents.size() == 1; }));
    ASSERT_EQ(server.connections.size(), 1u);
    // As if the first had been idle for longer than the limit.
    core::supernode::WebSocketConnectionTestAccess(*server.connections.front()).lastActivity -=
        server.expireTime + 1000000;
    auto second = Connect("ws://127.0.0.1:" + std::to_string(port) + "/");
    ASSERT_TRUE(loop.runUntil([&] { return serverCloses == 1 && clientEvents.size() == 3; }));
    EXPECT_EQ(std::multiset<std::string>(clientEvents.begin() + 1, clientEvents.end()),
              (std::multiset<std::string>{"close", "open 0"}));
    EXPECT_FALSE(first->IsOpen());
    EXPECT_TRUE(second->handshakeDone);
    EXPECT_EQ(server.connections.size(), 1u);
}

TEST_F(WebSocketTest, RefusedConnectionEndsWithCloseAlone) {
    auto client = Connect("ws://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()) + "/");
    EXPECT_TRUE(clientEvents.empty()) << "nothing reaches the listener inside Connect";
    ASSERT_TRUE(loop.runUntil([&] { return !clientEvents.empty(); }));
    EXPECT_EQ(clientEvents, std::vector<std::string>{"close"});
    EXPECT_GE(client->ConnectTime(), 0);
}

TEST_F(WebSocketTest, SendBeforeTheHandshakeIsRefused) {
    const uint32_t port = StartServer();
    auto client = Connect("ws://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_FALSE(client->Send(true, "early"));
    ASSERT_TRUE(loop.runUntil([&] { return !clientEvents.empty(); }));
    EXPECT_TRUE(client->Send(true, "now"));
    ASSERT_TRUE(loop.runUntil([&] { return !serverMessages.empty(); }));
    EXPECT_EQ(serverMessages, std::vector<std::string>{"now"});
}

}  // namespace
