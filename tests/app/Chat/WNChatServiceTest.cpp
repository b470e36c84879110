// The chat TCP client against a server written from the protocol in Python:
// the bytes it writes, the packets it takes, its bounds and its reconnection.
#include <gtest/gtest.h>

#include "Classes/Chat/Core/WNChatService.h"
#include "Classes/Chat/Model/WNChatMessage.h"
#include "Classes/Chat/Model/WNChatServerInfo.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "tests/app/Chat/ChatTestSupport.h"
#include "tests/app/Live/LiveTestSupport.h"

namespace {

using chattest::PythonPeer;

class WNChatServiceTest : public livetest::LiveStoreTest {
protected:
    void SetUp() override {
        LiveStoreTest::SetUp();
        service->delegate = events;
    }
    void TearDown() override {
        service->disconnect();
        LiveStoreTest::TearDown();
    }
    void join(const PythonPeer& peer, const std::string& room = "7001") {
        auto info = std::make_shared<WNChatServerInfo>();
        info->server = " HTTP://127.0.0.1:" + std::to_string(peer.port()) + "\n";
        info->token = "tok-" + room;
        service->setServerInfo(info);
        service->joinChatWithRoomId(room);
    }
    static auto isEvent(const std::string& name) {
        return [name](const nlohmann::json& event) { return event.value("event", "") == name; };
    }
    static auto isPacket(int command) {
        return [command](const nlohmann::json& event) {
            return event.value("event", "") == "packet" && event.value("command", 0) == command;
        };
    }
    bool runUntil(const std::function<bool()>& done, double seconds = 10) {
        return foundation::RunLoop::main().runUntil(done, seconds);
    }

    std::shared_ptr<chattest::ChatEvents> events = std::make_shared<chattest::ChatEvents>();
    std::shared_ptr<WNChatService> service = std::make_shared<WNChatService>();
};

TEST_F(WNChatServiceTest, JoinsTakesSessionIdAndEveryPacketOfAChunk) {
    PythonPeer peer("chat_tcp_peer.py", "join77");
    join(peer);
    EXPECT_EQ(service->serverHost(), "127.0.0.1");
    EXPECT_EQ(service->serverPort(), peer.port());
    EXPECT_EQ(events->loading, 1);

    auto joinPacket = peer.waitFor(isPacket(261));
    ASSERT_TRUE(joinPacket);
    EXPECT_EQ((*joinPacket)["session"], 0) << "no session before the first reply";
    auto body = nlohmann::json::parse((*joinPacket)["body"].get<std::string>());
    EXPECT_EQ(body, (nlohmann::json{{"roomId", 7001}, {"token", "tok-7001"}, {"uid", 0}, {"cType", 3},
                                    {"cVersion", "Korvanta_iPad_V" + foundation::Bundle::main().shortVersion()},
                                    {"groupMode", 0}}));

    // Three packets in one chunk, then one that arrives as 30 + 14 bytes.
    ASSERT_TRUE(runUntil([&] { return events->received.size() == 4; }));
    EXPECT_EQ(events->joined, 1);
    EXPECT_EQ(service->sessionId(), 77u);
    EXPECT_EQ(service->vtkey(), "vk-77");
    std::vector<std::string> texts;
    for (auto& line : events->received) texts.push_back(line->message);
    EXPECT_EQ(texts, (std::vector<std::string>{"第1条", "第2条", "第3条", "tail!!"}));
    ASSERT_TRUE(events->received[0]->user);
    EXPECT_EQ(events->received[0]->user->text("nickName"), "路人");

    // The heartbeat carries the session id the reply gave.
    foundation::RunLoop::main().advance(WNChatService::kHeartbeatInterval);
    auto heartbeat = peer.waitFor(isPacket(1));
    ASSERT_TRUE(heartbeat);
    EXPECT_EQ((*heartbeat)["header"], "0001000000000000" "0000004d" "000000000000000000000000");
}

// A heartbeat that falls due while the connection is still being made is
// not lost: it goes out with the join. Which leaves first, and whether the
// reply's session (88) came before the heartbeat, depends on how soon the
// connection was made, which a loaded machine decides.
TEST_F(WNChatServiceTest, HeartbeatDueWhileConnectingIsNotLost) {
    PythonPeer peer("chat_tcp_peer.py", "plain");
    join(peer);
    foundation::RunLoop::main().advance(WNChatService::kHeartbeatInterval);
    ASSERT_TRUE(peer.waitFor(isPacket(261)));
    auto heartbeat = peer.waitFor(isPacket(1));
    ASSERT_TRUE(heartbeat);
    const std::string header = (*heartbeat)["header"];
    const std::string session = header.substr(16, 8);
    EXPECT_TRUE(session == "00000000" || session == "00000058") << header;
    EXPECT_EQ(header.substr(0, 16) + header.substr(24), "0001000000000000" "000000000000000000000000");
}

TEST_F(WNChatServiceTest, JoinRepliesThatAreNotAJoin) {
    struct Case {
        const char* scenario;
        std::string domain;
    };
    for (const Case& c : {Case{"refuse", "满员"}, Case{"empty", "WNChatService"}}) {
        SCOPED_TRACE(c.scenario);
        events = std::make_shared<chattest::ChatEvents>();
        service = std::make_shared<WNChatService>();
        service->delegate = events;
        PythonPeer peer("chat_tcp_peer.py", c.scenario);
        join(peer);
        ASSERT_TRUE(runUntil([&] { return !events->joinErrors.empty(); }));
        EXPECT_EQ(events->joinErrors[0].domain, c.domain);
        EXPECT_EQ(events->joinErrors[0].code, -1);
        EXPECT_EQ(events->joined, 0) << "an empty or refused reply is no join";
        EXPECT_EQ(service->vtkey(), "");
        EXPECT_TRUE(service->isConnected()) << "the connection stays open";
        service->disconnect();
    }
}

TEST_F(WNChatServiceTest, AnnouncedBodyOverTheBoundClosesTheConnection) {
    PythonPeer peer("chat_tcp_peer.py", "huge");
    join(peer);
    ASSERT_TRUE(runUntil([&] { return !events->lost.empty(); }));
    ASSERT_TRUE(events->lost[0]);
    EXPECT_EQ(events->lost[0]->domain, "WNChatService");
    EXPECT_TRUE(peer.waitFor(isEvent("closed")));
    EXPECT_TRUE(events->received.empty());
}

TEST_F(WNChatServiceTest, ReconnectsWithGrowingPausesAfterAServerRestart) {
    auto peer = std::make_unique<PythonPeer>("chat_tcp_peer.py", "plain");
    int port = peer->port();
    join(*peer);
    ASSERT_TRUE(runUntil([&] { return events->joined == 1; }));

    peer.reset();  // the server goes away
    ASSERT_TRUE(runUntil([&] { return !events->lost.empty() && !events->reconnectDelays.empty(); }));
    EXPECT_EQ(events->reconnectDelays[0], WNChatService::kFirstReconnectDelay);
    EXPECT_TRUE(service->isReconnectScheduled());

    // While it is down, each try fails and the next pause is longer.
    foundation::RunLoop::main().advance(WNChatService::kFirstReconnectDelay);
    ASSERT_TRUE(runUntil([&] { return events->reconnectDelays.size() == 2; }));
    EXPECT_EQ(events->reconnectDelays[1], 2 * WNChatService::kFirstReconnectDelay);

    PythonPeer restarted("chat_tcp_peer.py", "plain", port);
    ASSERT_EQ(restarted.port(), port);
    foundation::RunLoop::main().advance(2 * WNChatService::kFirstReconnectDelay);
    ASSERT_TRUE(runUntil([&] { return events->joined == 2; }));
    auto rejoin = restarted.packets(261);
    ASSERT_EQ(rejoin.size(), 1u);
    EXPECT_EQ(rejoin[0]["session"], 88) << "a new join carries the previous session id";
}

// Part of a packet left by a closed connection is no start of the next one.
TEST_F(WNChatServiceTest, NewConnectionStartsWithAnEmptyBuffer) {
    PythonPeer peer("chat_tcp_peer.py", "partial");
    join(peer);
    ASSERT_TRUE(runUntil([&] { return !events->reconnectDelays.empty(); }));
    EXPECT_TRUE(events->received.empty());
    foundation::RunLoop::main().advance(WNChatService::kFirstReconnectDelay);
    ASSERT_TRUE(runUntil([&] { return events->received.size() == 1; }));
    EXPECT_EQ(events->received[0]->message, "完整");
    EXPECT_EQ(events->joined, 2);
}

TEST_F(WNChatServiceTest, DisconnectCancelsTheScheduledReconnection) {
    auto peer = std::make_unique<PythonPeer>("chat_tcp_peer.py", "plain");
    join(*peer);
    ASSERT_TRUE(runUntil([&] { return events->joined == 1; }));
    peer.reset();
    ASSERT_TRUE(runUntil([&] { return service->isReconnectScheduled(); }));
    service->disconnect();
    EXPECT_FALSE(service->isReconnectScheduled());
    int loading = events->loading;
    foundation::RunLoop::main().advance(WNChatService::kMaxReconnectDelay * 2);
    foundation::RunLoop::main().runFor(0.2);
    EXPECT_EQ(events->loading, loading) << "nothing tried to connect";
    EXPECT_FALSE(service->isConnected());
}

TEST_F(WNChatServiceTest, ServerTextGivesHostAndPort) {
    struct Case {
        std::string server;
        std::string host;
        uint16_t port;
    };
    for (const Case& c : {Case{" \nHTTP://Chat.Example:9100 ", "chat.example", 9100},
                          Case{"http://127.0.0.1:81", "127.0.0.1", 81}, Case{"other-host", "other-host", 81}}) {
        auto info = std::make_shared<WNChatServerInfo>();
        info->server = c.server;
        service->setServerInfo(info);
        EXPECT_EQ(service->serverHost(), c.host) << c.server;
        EXPECT_EQ(service->serverPort(), c.port) << c.server;
    }
    service->joinChatWithRoomId("");
    EXPECT_EQ(events->loading, 0) << "an empty room id starts nothing";
}

}  // namespace
