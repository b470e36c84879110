// The demo service's chat rooms against members that misbehave: refused
// joins, silence, floods and numbers out of range (hostile_chat_peers.py).
// The service must keep serving everyone else.
#include <signal.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/apps/DemoServiceProcess.h"
#include "tests/support/MemoryBound.h"
#include "tests/support/TestSupport.h"

using appstest::DemoServiceProcess;
using Json = nlohmann::json;

namespace {

Json askChatJson(const DemoServiceProcess& service, const std::string& pathAndQuery) {
    std::string body;
    testsupport::runCommand("curl -s --noproxy '*' --max-time 20 '" + service.baseUrl() + pathAndQuery + "'", &body);
    return Json::parse(body, nullptr, false);
}

// What the scenario of the hostile peers saw, as its JSON line.
Json play(const std::string& scenario, const std::vector<std::string>& args) {
    std::string command = "/usr/bin/python3 '" +
                          (testsupport::sourceDir() / "tests/apps/hostile_chat_peers.py").string() + "' " + scenario;
    for (const auto& arg : args) command += " '" + arg + "'";
    std::string output;
    int status = testsupport::runCommand(command, &output);
    EXPECT_EQ(status, 0) << output;
    Json seen = Json::parse(output, nullptr, false);
    if (seen.is_object()) return seen;
    ADD_FAILURE() << scenario << " printed no result: " << output;
    return Json::object();
}

struct ChatServer {
    std::string port;
    std::string token;
};

// Room 7001's chat server, as its history names it.
ChatServer chatServerOf(const DemoServiceProcess& service) {
    const Json history = askChatJson(service, "/chat/history?roomId=7001");
    const Json server = history.is_object() ? history["data"]["result"]["server"] : Json::object();
    const std::string address = server.value("server", "");
    return {address.substr(address.find(':') + 1), server.value("token", "")};
}

bool stillServes(const DemoServiceProcess& service) {
    const Json history = askChatJson(service, "/chat/history?roomId=7002");
    return kill(service.pid(), 0) == 0 && history.is_object() && history.value("code", 0) == 200;
}

// A service churning through buffers would show a sanitizer's quarantine
// of freed memory as growth; the service started here gets a small one.
struct SmallSanitizerQuarantine {
    SmallSanitizerQuarantine() { testsupport::keepSanitizerQuarantineSmall(); }
};

class DemoChatHostilePeers : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service_.started()); }
    SmallSanitizerQuarantine quarantine_;
    DemoServiceProcess service_;
};

TEST_F(DemoChatHostilePeers, TwoRefusedJoinsAreBothAnsweredBeforeTheConnectionCloses) {
    const Json seen = play("refused-twice", {chatServerOf(service_).port});
    EXPECT_EQ(seen["replies"], (Json{{262, 403}, {262, 403}})) << seen;
    EXPECT_EQ(seen["closed"], true) << seen;
    EXPECT_TRUE(stillServes(service_));
}

// A connection must join soon after it opens; heartbeats alone do not keep it.
TEST_F(DemoChatHostilePeers, AConnectionThatNeverJoinsIsClosedAfterAShortDeadline) {
    const Json seen = play("join-deadline", {chatServerOf(service_).port});
    for (const char* kind : {"silent", "heartbeats"}) {
        ASSERT_TRUE(seen.value(kind, Json()).is_number()) << kind << " still open: " << seen;
        EXPECT_GE(seen[kind].get<double>(), 9.0) << kind;
        EXPECT_LE(seen[kind].get<double>(), 30.0) << kind;
    }
}

// Silent connections give way, oldest first, to the ones that come after.
TEST_F(DemoChatHostilePeers, AMembersJoinIsAnsweredWhileTwoHundredSilentConnectionsAreHeld) {
    const ChatServer chat = chatServerOf(service_);
    const Json seen = play("lockout", {chat.port, chat.token, "200"});
    EXPECT_EQ(seen.value("code", Json()), 0) << seen;
    EXPECT_LT(seen.value("seconds", 99.0), 10.0) << seen;
    EXPECT_TRUE(stillServes(service_));
}

// Only the fixture rooms open; a room whose last member left starts afresh.
TEST_F(DemoChatHostilePeers, SupportSocketOpensOnlyKnownRoomsAndForgetsEmptyOnes) {
    const Json seen = play("rooms", {std::to_string(service_.port())});
    EXPECT_EQ(seen["unknownOpened"], Json::array()) << seen;
    EXPECT_EQ(seen["fixturesOpen"], (Json{{"7002", true}, {"7003", true}})) << seen;
    EXPECT_EQ(seen["likesAfterRoomEmptied"], Json::object()) << seen;
}

// Numbers outside 0 to 1000 (the most one packet may add) change nothing.
TEST_F(DemoChatHostilePeers, LikePacketsOutOfRangeAreRefused) {
    const Json seen = play("likes", {std::to_string(service_.port())});
    EXPECT_EQ(seen["totals"], (Json{{"1", 1007}})) << seen;
}

// Members that stop reading are dropped, even one whose own packets are
// still being read, and the room goes on without them.
TEST_F(DemoChatHostilePeers, SupportSocketDropsMembersThatStopReading) {
    const Json seen = play("drop", {std::to_string(service_.port())});
    EXPECT_EQ(seen, (Json{{"lazyDropped", true}, {"senderDropped", true}, {"onlineAfter", 1}}));
    EXPECT_TRUE(stillServes(service_));
}

// A member that stops reading in a quiet room never passes the bounds of its
// queue; it is dropped once it has taken nothing for 15 s, and the member
// that reads hears every frame meanwhile.
TEST_F(DemoChatHostilePeers, SupportSocketDropsAMemberThatTakesNothingForFifteenSeconds) {
    const Json seen = play("stall", {std::to_string(service_.port())});
    ASSERT_TRUE(seen.value("lazyDroppedAfter", Json()).is_number()) << "never dropped: " << seen;
    EXPECT_GE(seen["lazyDroppedAfter"].get<double>(), 10.0) << "dropped by a bound, not by the wait: " << seen;
    EXPECT_GE(seen.value("readerHeard", 0), 240) << seen;
    EXPECT_TRUE(stillServes(service_));
}

// 100 members that never read, each sending a 60 KB nickname every second:
// the service stays small and its HTTP keeps answering (within 0.2 s here,
// 4 s sanitized on a loaded machine; an unbounded service took 38 s).
TEST_F(DemoChatHostilePeers, SupportSocketFloodOfMembersThatNeverReadStaysBounded) {
    const Json seen = play("flood", {std::to_string(service_.port()), std::to_string(service_.pid()), "100", "3"});
    ASSERT_TRUE(seen.value("peakKiB", Json()).is_number()) << seen;
    EXPECT_LT(seen["peakKiB"].get<int64_t>() - seen["beforeKiB"].get<int64_t>(), testsupport::memoryBoundKiB(64 * 1024))
        << seen;
    EXPECT_LT(seen["slowestHttpSeconds"].get<double>(), 10.0) << seen;
    EXPECT_TRUE(stillServes(service_));
}

}  // namespace
