// The chat TCP client against a server written from the protocol in Python:
// the bytes it writes, the packets it takes, its bounds and its reconnection.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "Classes/Chat/Core/WNChatService.h"
#include "Classes/Chat/Model/WNChatMessage.h"
#include "Classes/Chat/Model/WNChatServerInfo.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/log/Log.h"
#include "tests/app/AppTestSupport.h"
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
    EXPECT_EQ(body, (nlohmann::json{{"roomId", 7001},
                                    {"token", "tok-7001"},
                                    {"uid", 0},
                                    {"cType", 3},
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
    EXPECT_EQ((*heartbeat)["header"],
              "0001000000000000"
              "0000004d"
              "000000000000000000000000");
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
    EXPECT_EQ(header.substr(0, 16) + header.substr(24),
              "0001000000000000"
              "000000000000000000000000");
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

// A server that takes every join and then breaks the stream: a join alone
// does not start the pauses again, so they grow to their cap, few joins
// fall in the first 30 s, and after the last try the room waits.
TEST_F(WNChatServiceTest, PausesGrowToTheCapWhenEveryJoinedStreamBreaks) {
    PythonPeer peer("chat_tcp_peer.py", "break");
    join(peer);
    auto& loop = foundation::RunLoop::main();
    double elapsed = 0;
    size_t joinsIn30s = 0;
    for (int round = 0; round < WNChatService::kMaxReconnectTries; ++round) {
        ASSERT_TRUE(runUntil([&] { return events->reconnectDelays.size() == size_t(round) + 1; })) << round;
        EXPECT_EQ(events->joined, round + 1) << "every join was taken";
        if (elapsed <= 30) joinsIn30s = peer.packets(261).size();
        loop.advance(events->reconnectDelays.back());
        elapsed += events->reconnectDelays.back();
    }
    EXPECT_EQ(events->reconnectDelays, (std::vector<double>{1, 2, 4, 8, 16, 30, 30, 30}));
    EXPECT_LE(joinsIn30s, 6u);
    ASSERT_TRUE(runUntil([&] { return events->lost.size() == size_t(WNChatService::kMaxReconnectTries) + 1; }));
    loop.runFor(0.1);
    EXPECT_FALSE(service->isReconnectScheduled()) << "after the last try the room waits for its owner";
    // The peer logs a join only after reading it, which on a loaded machine
    // can come after our side saw the stream break.
    const size_t joins = size_t(WNChatService::kMaxReconnectTries) + 1;
    EXPECT_TRUE(runUntil([&] { return peer.packets(261).size() >= joins; }));
    EXPECT_EQ(peer.packets(261).size(), joins);
}

// A connection that stays up for a minute proves the server well again: the
// next loss starts from the first pause.
TEST_F(WNChatServiceTest, PausesStartAgainAfterAHealthyMinute) {
    PythonPeer peer("chat_tcp_peer.py", "heal");
    join(peer);
    auto& loop = foundation::RunLoop::main();
    for (size_t round = 1; round <= 3; ++round) {
        ASSERT_TRUE(runUntil([&] { return events->reconnectDelays.size() == round; })) << round;
        loop.advance(events->reconnectDelays.back());
    }
    EXPECT_EQ(events->reconnectDelays, (std::vector<double>{1, 2, 4}));
    ASSERT_TRUE(runUntil([&] { return events->joined == 4; }));
    loop.advance(WNChatService::kHealthyAfter - 1);
    EXPECT_EQ(service->reconnectTries(), 3) << "not yet a healthy minute";
    // The heartbeat at the minute makes the server break the stream.
    loop.advance(1);
    ASSERT_TRUE(runUntil([&] { return events->reconnectDelays.size() == 4; }));
    EXPECT_EQ(events->reconnectDelays.back(), WNChatService::kFirstReconnectDelay);
    EXPECT_EQ(service->reconnectTries(), 1);
}

// 1 MiB lines as fast as TCP takes them: each is dropped as its bytes pass,
// the loop keeps turning, a few log lines say so, and the line after the
// flood arrives.
TEST_F(WNChatServiceTest, FloodOfOverlongLinesIsDroppedAndTheLoopKeepsTurning) {
    auto logger = std::make_shared<apptest::CapturingLogger>();
    logging::Log::addLogger(logger);
    PythonPeer peer("chat_tcp_peer.py", "flood");
    join(peer);
    // A task that posts itself again: the gaps between its runs are the
    // longest turns of the main loop.
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    double longestTurn = 0;
    bool probing = true;
    std::function<void()> probe = [&] {
        const auto now = Clock::now();
        longestTurn = std::max(longestTurn, std::chrono::duration<double>(now - last).count());
        last = now;
        if (probing) foundation::RunLoop::main().post(probe);
    };
    foundation::RunLoop::main().post(probe);
    const bool arrived = runUntil([&] { return !events->received.empty(); }, 60);
    probing = false;
    foundation::RunLoop::main().runFor(0.05);
    logging::Log::removeLogger(logger);
    ASSERT_TRUE(arrived);
    ASSERT_EQ(events->received.size(), 1u);
    EXPECT_EQ(events->received[0]->message, "过");
    EXPECT_TRUE(service->isConnected()) << "a long line is no broken stream";
    EXPECT_LT(longestTurn, 0.25) << "a turn of the main loop stays short";
    size_t logged = std::count_if(logger->lines.begin(), logger->lines.end(), [](const std::string& line) {
        return line.find("chat: dropped") != std::string::npos;
    });
    EXPECT_GE(logged, 1u);
    EXPECT_LE(logged, 2u) << "not one log line per dropped line in a flood";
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
