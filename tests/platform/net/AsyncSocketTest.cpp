#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/net/AsyncSocket.h"
#include "tests/platform/net/ScriptedTcpServer.h"
#include "tests/support/FreePort.h"
#include "tests/support/TestSupport.h"

using namespace net;
using boost::asio::ip::tcp;
using nettest::ScriptedTcpServer;

namespace {

// Writes down every event as one line.
struct Recorder : AsyncSocketDelegate {
    std::vector<std::string> events;
    std::vector<std::string> reads;
    std::optional<Error> closeError;
    bool disconnected = false;

    void socketDidConnectToHost(AsyncSocket&, const std::string& host, uint16_t) override {
        events.push_back("connected " + host);
    }
    void socketDidReadData(AsyncSocket&, const std::string& data, long tag) override {
        events.push_back("read " + std::to_string(tag));
        reads.push_back(data);
    }
    void socketDidWriteData(AsyncSocket&, long tag) override { events.push_back("wrote " + std::to_string(tag)); }
    void socketWillDisconnectWithError(AsyncSocket&, const std::optional<Error>&) override {
        events.push_back("will disconnect");
    }
    void socketDidDisconnect(AsyncSocket&, const std::optional<Error>& error) override {
        events.push_back("disconnected");
        closeError = error;
        disconnected = true;
    }
};

std::string readExactly(tcp::socket& connection, size_t count) {
    std::string bytes(count, '\0');
    boost::asio::read(connection, boost::asio::buffer(bytes));
    return bytes;
}

}  // namespace

TEST(AsyncSocket, WritesQueuedBeforeConnectGoOutInOrderAndReadsSplitByLength) {
    std::string serverGot;
    ScriptedTcpServer server([&](tcp::socket& connection) {
        serverGot = readExactly(connection, 8);
        // 30 bytes: a 24-byte "header" and the start of what follows.
        boost::asio::write(connection, boost::asio::buffer(std::string(24, 'H') + "tail!!"));
        readExactly(connection, 1);  // wait for the client to finish
    });
    Recorder recorder;
    AsyncSocket socket(&recorder);
    ASSERT_TRUE(socket.connectToHost("127.0.0.1", server.port(), 5));
    socket.writeData("beat", 5, 1);  // before the connection is open
    socket.writeData("join", 5, 2);
    socket.readDataToLength(24, -1, 10);
    socket.readData(-1, 11);
    EXPECT_TRUE(recorder.events.empty());  // nothing from inside the calls
    ASSERT_TRUE(testsupport::runMainUntil([&] { return recorder.reads.size() == 2; }));

    EXPECT_EQ(serverGot, "beatjoin");
    EXPECT_EQ(recorder.reads[0], std::string(24, 'H'));
    EXPECT_EQ(recorder.reads[1], "tail!!");
    EXPECT_EQ(recorder.events[0], "connected 127.0.0.1");
    EXPECT_TRUE(socket.isConnected());
    socket.writeData("x", 5, 3);
    ASSERT_TRUE(server.waitDone());
    socket.disconnect();
    ASSERT_TRUE(testsupport::runMainUntil([&] { return recorder.disconnected; }));
    EXPECT_FALSE(recorder.closeError.has_value());
    EXPECT_EQ(recorder.events.back(), "disconnected");
    EXPECT_EQ(recorder.events[recorder.events.size() - 2], "will disconnect");
}

TEST(AsyncSocket, PeerClosingMidMessageGivesACloseEventNotARead) {
    ScriptedTcpServer server([](tcp::socket& connection) {
        boost::asio::write(connection, boost::asio::buffer(std::string(10, 'p')));
        connection.close();
    });
    Recorder recorder;
    AsyncSocket socket(&recorder);
    ASSERT_TRUE(socket.connectToHost("127.0.0.1", server.port(), 5));
    socket.readDataToLength(24, -1, 7);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return recorder.disconnected; }));
    EXPECT_TRUE(recorder.reads.empty());
    ASSERT_TRUE(recorder.closeError.has_value());
    EXPECT_EQ(recorder.closeError->domain, kSocketErrorDomain);
    EXPECT_EQ(recorder.closeError->code, static_cast<long>(SocketErrorCode::ClosedByPeer));
    EXPECT_TRUE(socket.isDisconnected());
}

TEST(AsyncSocket, BytesBeforeThePeerClosesStillReachAnOpenRead) {
    ScriptedTcpServer server([](tcp::socket& connection) {
        boost::asio::write(connection, boost::asio::buffer(std::string("last words")));
        connection.close();
    });
    Recorder recorder;
    AsyncSocket socket(&recorder);
    ASSERT_TRUE(socket.connectToHost("127.0.0.1", server.port(), 5));
    socket.readData(-1, 1);
    socket.readData(-1, 2);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return recorder.disconnected; }));
    ASSERT_EQ(recorder.reads.size(), 1u);
    EXPECT_EQ(recorder.reads[0], "last words");
}

TEST(AsyncSocket, RefusedConnectionAndReadTimeOutCloseWithAnError) {
    Recorder refused;
    AsyncSocket socket(&refused);
    ASSERT_TRUE(socket.connectToHost("127.0.0.1", testsupport::freeLoopbackPort(), 5));
    ASSERT_TRUE(testsupport::runMainUntil([&] { return refused.disconnected; }));
    ASSERT_TRUE(refused.closeError.has_value());
    EXPECT_EQ(refused.closeError->domain, kPosixErrorDomain);
    EXPECT_EQ(refused.events, (std::vector<std::string>{"will disconnect", "disconnected"}));

    ScriptedTcpServer silent([](tcp::socket& connection) { readExactly(connection, 1); });
    Recorder waiting;
    AsyncSocket quiet(&waiting);
    ASSERT_TRUE(quiet.connectToHost("127.0.0.1", silent.port(), 5));
    quiet.readData(0.2, 1);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return waiting.disconnected; }, 3));
    EXPECT_EQ(waiting.closeError->code, static_cast<long>(SocketErrorCode::ReadTimeout));
}

TEST(AsyncSocket, ConnectRefusesBadRequestsAndADestroyedSocketIsSilent) {
    Error error;
    Recorder recorder;
    {
        AsyncSocket socket(&recorder);
        EXPECT_FALSE(socket.connectToHost("", 80, 1, &error));
        EXPECT_EQ(error.code, static_cast<long>(SocketErrorCode::BadParam));
        ASSERT_TRUE(socket.connectToHost("127.0.0.1", testsupport::freeLoopbackPort(), 5));
        EXPECT_FALSE(socket.connectToHost("127.0.0.1", 1, 5, &error));
        EXPECT_EQ(error.code, static_cast<long>(SocketErrorCode::BadConfig));
    }
    foundation::RunLoop::main().runFor(0.2);
    EXPECT_TRUE(recorder.events.empty());
}
