#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "PlayRequest.pb.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/net/Reachability.h"
#include "tests/tracker/MsgTestSupport.h"
#include "veltra_tracker_ios/src/ConUtil.h"
#include "veltra_tracker_ios/src/Config.h"
#include "veltra_tracker_ios/src/RequestMsg.h"
#include "veltra_tracker_ios/src/TrackerSettings.h"

using namespace veltra;
using namespace msgtest;

namespace {

class ConfigTest : public MsgFixture {};

}  // namespace

TEST_F(ConfigTest, ReplyTakesIntervalAndExtAndKeepsAPositiveInterval) {
    struct Case {
        const char* reply;
        int32_t interval;
        int32_t ext;
    };
    const Case cases[] = {
        {R"({"res":{"value":{"sync":{"interval":5},"ext":1}}})", 5, 1},
        {R"({"res":{"value":{"sync":{"interval":"7"},"ext":"0"}}})", 7, 0},
        {R"({"res":{"value":{"sync":{"interval":2.9},"ext":3}}})", 2, 3},
        // No interval, or one that would make the thread query without pause.
        {R"({"res":{}})", 60, 0},
        {R"({"res":{"value":{"sync":{"interval":0},"ext":1}}})", 60, 1},
        {R"({"res":{"value":{"sync":{"interval":-5},"ext":1}}})", 60, 1},
        // Not a configuration: nothing changes.
        {"<html>502 Bad Gateway</html>", 60, 2},
        {R"({"result":{"value":{"ext":1}}})", 60, 2},
        {R"({"res":"none"})", 60, 2},
        {"[1,2]", 60, 2},
        {"", 60, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Config::resetForTesting();
        Config::applyReply(c.reply);
        EXPECT_EQ(Config::getInterval(), c.interval);
        EXPECT_EQ(Config::getExt(), c.ext);
    }
}

TEST_F(ConfigTest, SameReplyTextIsNotParsedTwice) {
    LogCapture log;
    const std::string first = R"({"res":{"value":{"sync":{"interval":5},"ext":1}}})";
    Config::applyReply(first);
    Config::applyReply(first);
    EXPECT_EQ(log.count("Config::getInfo ext:1"), 1u);
    Config::applyReply(R"({"res":{"value":{"sync":{"interval":5},"ext":0}}})");
    Config::applyReply(first);
    EXPECT_EQ(log.count("Config::getInfo ext:1"), 2u);
}

TEST_F(ConfigTest, QueriedExtSendsTheNextReportToTheAlternateCollector) {
    ConfigServer server;
    server.setReply(R"({"res":{"value":{"sync":{"interval":5},"ext":1}}})");
    Collector main, alternate;
    useCollector(main);
    auto settings = TrackerSettings::current();
    settings.alternatePort = alternate.port();
    settings.configBaseUrl = "http://127.0.0.1:" + std::to_string(server.port());
    TrackerSettings::set(settings);

    Config::setImei("DEVICE42");
    Config::getInfo();
    EXPECT_EQ(server.queries(), std::vector<std::string>{"imei=DEVICE42"});
    EXPECT_EQ(Config::getExt(), 1);
    EXPECT_EQ(Config::getInterval(), 5);

    msg::PlayRequest request;
    request.set_current_time(1);
    request.set_play_id("P");
    RequestMsg<msg::PlayRequest> report(MsgKinds::VideoPlay, request, Config::getExt(), 1);
    EXPECT_EQ(report.sendToServer(), MsgBase::kAccepted);
    ASSERT_TRUE(alternate.waitForFrames(1));
    EXPECT_EQ(alternate.frames()[0][2], 1);  // the report's ext
    EXPECT_TRUE(main.frames().empty());
}

TEST_F(ConfigTest, StoppingTheThreadEndsItsSleepAndWaitsForIt) {
    for (int round = 0; round < 2; ++round) {
        Config::startThread();
        Config::startThread();  // a second start keeps the running thread
        EXPECT_TRUE(Config::isThreadRunning());
        auto started = std::chrono::steady_clock::now();
        Config::stopThread();  // the thread sleeps for 60 minutes
        // Far under the sleep, far over what a loaded machine adds.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        EXPECT_FALSE(Config::isThreadRunning());
    }
}

TEST_F(ConfigTest, NetworkStatusFollowsTheMonitor) {
    struct Case {
        net::NetworkStatus monitor;
        int32_t status;
        const char* line;
    };
    const Case cases[] = {
        {net::NetworkStatus::ReachableViaWiFi, ConUtil::kWifi, "wifi connected"},
        {net::NetworkStatus::NotReachable, ConUtil::kNoNetwork, "access not reachable"},
        {net::NetworkStatus::ReachableViaWWAN, ConUtil::kMobile, "wwan connected"},
    };
    auto monitor = net::Reachability::reachabilityForInternetConnection();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LogCapture log;
        net::Reachability::setSimulatedStatus(c.monitor);
        ConUtil::sharedConUtil().updNetStatus(*monitor);
        EXPECT_EQ(ConUtil::sharedConUtil().nwStatus(), c.status);
        EXPECT_EQ(networkStatus(), c.status);
        EXPECT_EQ(log.count(c.line), 1u);
    }
    net::Reachability::setSimulatedStatus(std::nullopt);
    // A reachable network started configuration queries; let them end
    // before the process does.
    foundation::DispatchQueue::drainForTesting();
}

TEST_F(ConfigTest, OverlappingRepliesAreTakenOneAtATime) {
    std::vector<std::thread> threads;
    std::atomic<bool> done{false};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                bool first = (i + t) % 2 == 0;
                Config::applyReply(R"({"n":)" + std::to_string(t * 1000 + i) +
                                   R"(,"res":{"value":{"sync":{"interval":)" + (first ? "5" : "7") + R"(},"ext":)" +
                                   (first ? "1" : "0") + "}}}");
            }
        });
    }
    std::thread reader([&] {
        while (!done) EXPECT_GT(Config::getInterval(), 0);
    });
    for (auto& thread : threads) thread.join();
    done = true;
    reader.join();
    // The last reply taken is one reply's pair, never half of each.
    EXPECT_TRUE((Config::getInterval() == 5 && Config::getExt() == 1) ||
                (Config::getInterval() == 7 && Config::getExt() == 0));
}
