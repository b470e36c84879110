#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Beast.h"
#include "platform/net/WebSocket.h"
#include "tests/platform/net/ScriptedTcpServer.h"
#include "tests/support/FreePort.h"
#include "tests/support/TestSupport.h"

using namespace net;
using boost::asio::ip::tcp;
using nettest::ScriptedTcpServer;
namespace websocket = boost::beast::websocket;

namespace {

struct WebSocketRecorder : WebSocketDelegate {
    std::vector<std::string> events;
    std::vector<std::pair<std::string, bool>> messages;
    std::optional<Error> failure;
    int closeCode = 0;
    std::string closeReason;
    bool clean = false;
    bool ended = false;

    void webSocketDidOpen(WebSocket&) override { events.push_back("open"); }
    void webSocketDidFailWithError(WebSocket&, const Error& error) override {
        events.push_back("failed");
        failure = error;
        ended = true;
    }
    void webSocketDidReceiveMessage(WebSocket&, const std::string& message, bool isText) override {
        events.push_back("message");
        messages.emplace_back(message, isText);
    }
    void webSocketDidClose(WebSocket&, int code, const std::string& reason, bool wasClean) override {
        events.push_back("closed");
        closeCode = code;
        closeReason = reason;
        clean = wasClean;
        ended = true;
    }
    void webSocketDidReceivePong(WebSocket&, const std::string&) override { events.push_back("pong"); }
};

std::string wsUrl(uint16_t port, const std::string& target) {
    return "ws://127.0.0.1:" + std::to_string(port) + target;
}

}  // namespace

TEST(WebSocket, ExchangesTextBinaryAndPingThenClosesCleanly) {
    std::string target;
    std::vector<std::string> serverGot;
    ScriptedTcpServer server([&](tcp::socket& connection) {
        websocket::stream<tcp::socket&> ws(connection);
        boost::beast::flat_buffer buffer;
        boost::beast::http::request<boost::beast::http::empty_body> upgrade;
        boost::beast::http::read(connection, buffer, upgrade);
        target = std::string(upgrade.target());
        ws.accept(upgrade);
        for (int i = 0; i < 2; ++i) {  // echo one text and one binary message
            ws.read(buffer);
            serverGot.push_back(boost::beast::buffers_to_string(buffer.data()));
            ws.text(ws.got_text());
            ws.write(buffer.data());
            buffer.consume(buffer.size());
        }
        ws.write(boost::asio::buffer(std::string(R"({"data_type":"TYPE_ONLINENUMBERTO"})")));
        ws.read(buffer);  // answers the client's ping on the way; this is the "bye" text
        ws.close(websocket::close_reason(websocket::close_code::normal, "bye"));
        ws.read(buffer);  // until the client's close frame
    });
    WebSocketRecorder recorder;
    WebSocket socket(wsUrl(server.port(), "/api/chartroom/websocket?&session_type=ROOM&session_id=7"));
    socket.setDelegate(&recorder);
    EXPECT_FALSE(socket.send("too early"));
    socket.open();
    ASSERT_TRUE(testsupport::runMainUntil([&] { return !recorder.events.empty(); }));
    ASSERT_EQ(recorder.events[0], "open");
    EXPECT_EQ(socket.readyState(), WebSocketReadyState::Open);
    EXPECT_TRUE(socket.send("{\"type\":\"REQTYPE_LIKESTO\"}"));
    EXPECT_TRUE(socket.sendData(std::string("\x00\x01\xff", 3)));
    ASSERT_TRUE(testsupport::runMainUntil([&] { return recorder.messages.size() == 3; }));
    EXPECT_TRUE(socket.sendPing());
    EXPECT_TRUE(socket.send("bye"));
    ASSERT_TRUE(testsupport::runMainUntil([&] { return recorder.ended; }));

    EXPECT_EQ(target, "/api/chartroom/websocket?&session_type=ROOM&session_id=7");
    EXPECT_EQ(serverGot, (std::vector<std::string>{"{\"type\":\"REQTYPE_LIKESTO\"}", std::string("\x00\x01\xff", 3)}));
    EXPECT_EQ(recorder.messages[0], std::make_pair(std::string("{\"type\":\"REQTYPE_LIKESTO\"}"), true));
    EXPECT_EQ(recorder.messages[1], std::make_pair(std::string("\x00\x01\xff", 3), false));
    EXPECT_EQ(recorder.messages[2].first, R"({"data_type":"TYPE_ONLINENUMBERTO"})");
    EXPECT_NE(std::find(recorder.events.begin(), recorder.events.end(), "pong"), recorder.events.end());
    EXPECT_EQ(recorder.events.back(), "closed");
    EXPECT_EQ(recorder.closeCode, 1000);
    EXPECT_EQ(recorder.closeReason, "bye");
    EXPECT_TRUE(recorder.clean);
    EXPECT_EQ(socket.readyState(), WebSocketReadyState::Closed);
}

TEST(WebSocket, PeerDroppingTheConnectionMidFrameGivesAnUncleanClose) {
    ScriptedTcpServer server([](tcp::socket& connection) {
        websocket::stream<tcp::socket&> ws(connection);
        ws.accept();
        // A text frame header that announces 300 bytes, then only 3 of them.
        const unsigned char partial[] = {0x81, 0x7e, 0x01, 0x2c, 'a', 'b', 'c'};
        boost::asio::write(connection, boost::asio::buffer(partial));
        connection.close();
    });
    WebSocketRecorder recorder;
    WebSocket socket(wsUrl(server.port(), "/"));
    socket.setDelegate(&recorder);
    socket.open();
    ASSERT_TRUE(testsupport::runMainUntil([&] { return recorder.ended; }));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"open", "closed"}));
    EXPECT_EQ(recorder.closeCode, kWebSocketCloseAbnormal);
    EXPECT_FALSE(recorder.clean);
}

TEST(WebSocket, BadUrlsAndRefusedConnectionsFail) {
    EXPECT_TRUE(WebSocket::isValidUrl("ws://h/api/chartroom/websocket?&session_type=ROOM"));
    for (const char* url : {"ws://h h/x", "http://h/x", "ws:///x", "ws://h:99999/", "wss://h/"}) {
        EXPECT_FALSE(WebSocket::isValidUrl(url)) << url;
    }
    WebSocketRecorder bad;
    WebSocket invalid("ws://h h/x");
    invalid.setDelegate(&bad);
    invalid.open();
    EXPECT_TRUE(bad.events.empty());  // reported later, on the loop
    ASSERT_TRUE(testsupport::runMainUntil([&] { return bad.ended; }));
    EXPECT_EQ(bad.failure->code, URLError::BadURL);

    WebSocketRecorder refused;
    WebSocket socket(wsUrl(testsupport::freeLoopbackPort(), "/"));
    socket.setDelegate(&refused);
    socket.open();
    ASSERT_TRUE(testsupport::runMainUntil([&] { return refused.ended; }));
    EXPECT_EQ(refused.events, (std::vector<std::string>{"failed"}));
}
