// The engine wrapper against the engine's local server, with the demo
// service as scheduler and CDN on loopback.
#include "engine/platform/RvnService.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/RvnEntry.h"
#include "platform/net/HttpSession.h"
#include "tests/apps/DemoServiceProcess.h"
#include "tests/engine/platform/QuietStartup.h"
#include "tests/support/TestSupport.h"

namespace {

using rvntest::kQuiet;

class RvnServiceTest : public ::testing::Test {
protected:
    ~RvnServiceTest() override { rvn_stop_service(); }
    std::string startup() const { return std::string(kQuiet) + "&data_dir=" + (dir_ / "rvn").string(); }
    testsupport::TempDir dir_;
};

nlohmann::json parse(const std::string& text) { return nlohmann::json::parse(text); }

TEST_F(RvnServiceTest, GoodUrlOpensTheChannelAndAnswersTheLocalPlayUrl) {
    appstest::DemoServiceProcess demo;
    ASSERT_TRUE(demo.started());
    RvnService service(startup());
    ASSERT_TRUE(service.ready());
    EXPECT_EQ(service.versionNumber(), 986);
    const std::string source = demo.baseUrl() + "/cdn/gslb/vod/demo";
    const nlohmann::json reply = parse(service.playUrlSync(source));
    EXPECT_EQ(reply["errCode"], 0) << reply.dump();
    const std::string local = reply["playUrl"];
    EXPECT_EQ(local, "http://127.0.0.1:" + std::to_string(service.port()) +
                         "/play?enc=raw&url=http%3A%2F%2F127.0.0.1%3A" + std::to_string(demo.port()) +
                         "%2Fcdn%2Fgslb%2Fvod%2Fdemo");
    EXPECT_TRUE(service.stateUrlExists(source));
    EXPECT_TRUE(service.stopPlay(source));
}

TEST_F(RvnServiceTest, FailingSchedulerGivesItsErrorCode) {
    appstest::DemoServiceProcess demo;
    ASSERT_TRUE(demo.started());
    std::string ignored;
    ASSERT_EQ(
        testsupport::runCommand("curl -s --noproxy '*' '" + demo.baseUrl() + "/demo/control?scheduler=fail'", &ignored),
        0);
    RvnService service(startup());
    const nlohmann::json reply = parse(service.playUrlSync(demo.baseUrl() + "/cdn/gslb/vod/demo"));
    // The engine's code for a scheduler that did not answer, passed through as a number.
    EXPECT_EQ(reply["errCode"], 1) << reply.dump();
    EXPECT_NE(std::string(reply["playUrl"]).find("/play?enc=raw&url="), std::string::npos);
}

// The engine listens on 127.0.0.2 at the demo service's port, so the
// wrapper's local URLs (always 127.0.0.1) reach the demo service, which
// answers "/play" with the failure that the request's other text names.
TEST_F(RvnServiceTest, BrokenLocalServerAnswersGiveTheirCodes) {
    appstest::DemoServiceProcess demo;
    ASSERT_TRUE(demo.started());
    RvnService service(startup() + "&address=127.0.0.2&port=" + std::to_string(demo.port()));
    ASSERT_EQ(service.port(), demo.port());
    const std::pair<const char*, const char*> cases[] = {
        {"forbidden", "-3"},   // a status other than 200
        {"playlist", "-5"},    // a body that is not JSON
        {"no-errcode", "-4"},  // JSON without "errCode"
        {"empty", "-6"},       // no body at all
    };
    for (const auto& [failure, code] : cases) {
        const std::string other = std::string("demo_fail=") + failure;
        const nlohmann::json reply = parse(service.playUrlSync2("http://127.0.0.1:1/a.m3u8", other));
        EXPECT_EQ(reply["errCode"], code) << failure;
        EXPECT_EQ(reply["playUrl"], service.playUrl2("http://127.0.0.1:1/a.m3u8", other)) << failure;
    }
}

TEST_F(RvnServiceTest, WithoutStartedEngineEverythingAnswersItsNotStartedValue) {
    RvnService service("log_type=0&port=0&address=not-an-address");
    EXPECT_FALSE(service.ready());
    EXPECT_EQ(service.port(), 0);
    EXPECT_EQ(service.versionString(), "null");
    EXPECT_EQ(service.versionNumber(), 0);
    EXPECT_EQ(RvnService::sdkVersion(), "0.9.79");
    EXPECT_EQ(service.stateTotalDuration("http://127.0.0.1:1/a.m3u8"), -2);
    EXPECT_FALSE(service.stateUrlExists("http://127.0.0.1:1/a.m3u8"));
    const nlohmann::json reply = parse(service.playUrlSync("http://127.0.0.1:1/a.m3u8"));
    EXPECT_EQ(reply["errCode"], "-5");
    EXPECT_EQ(reply["playUrl"], "http://127.0.0.1:0/play?enc=raw&url=http%3A%2F%2F127.0.0.1%3A1%2Fa.m3u8");
}

TEST_F(RvnServiceTest, ReleasingOneWrapperKeepsTheEngineForTheOther) {
    auto first = std::make_unique<RvnService>(startup());
    RvnService second(startup());
    ASSERT_TRUE(second.ready());
    first.reset();
    EXPECT_TRUE(second.ready());
    EXPECT_EQ(second.stateTotalDuration("http://127.0.0.1:1/none.m3u8"), -1);
    second.stop();
    EXPECT_EQ(rvn_get_port(), -1);
}

TEST_F(RvnServiceTest, LocalUrlsCarryTheEscapedPlayUrlAndTheOtherText) {
    RvnService service("log_type=0&port=0&address=not-an-address");
    const std::string escaped = "url=http%3A%2F%2Fh%2Fa%3Fb%3D1%26c%3D2";
    EXPECT_EQ(service.playUrl2("http://h/a?b=1&c=2", "x=1"), "http://127.0.0.1:0/play?enc=raw&" + escaped + "&x=1");
    EXPECT_EQ(service.stopUrl("http://h/a?b=1&c=2"), "http://127.0.0.1:0/play/stop?enc=raw&" + escaped);
    EXPECT_EQ(service.statePlayUrl("http://h/a?b=1&c=2"),
              "http://127.0.0.1:0/state/play?enc=raw&" + escaped + "&rvn=1&simple=1&maxDuration=1000");
    EXPECT_EQ(service.localPlayUrlWithFile(std::string("/d/a b.ts")),
              "http://127.0.0.1:0/play/locals/index.m3u8?file=%2Fd%2Fa%20b.ts");
    EXPECT_EQ(service.localPlayUrlWithFile(std::nullopt), std::nullopt);

    const std::regex cache(
        "http://127\\.0\\.0\\.1:0/play/caches/([0-9]+)\\.m3u8\\?key=\\1&key=1&oldkey=2&oldstream_id=3&o=1");
    EXPECT_TRUE(std::regex_match(
        service.cacheUrlWithData("d", std::nullopt, "http://h/p?key=1&key=2&stream_id=3", "o=1"), cache));
    const std::regex bare("http://127\\.0\\.0\\.1:0/play/caches/([0-9]+)\\.ts\\?key=\\1&");
    EXPECT_TRUE(std::regex_match(service.cacheUrlWithData("d", std::string("ts"), "", ""), bare));
}

// The engine serves one stream at a time: two pages playing their own
// streams from two threads swap its channel at every turn. Each page asks as
// the application does, the wrapper first (with overload protection), then
// the player's own "/play". Every request is answered: the wrapper with the
// channel's code (0) or the refusal (-3) when the other stream took the
// channel while it waited, never an empty or unreadable reply (-5); the
// player with the playlist or that refusal.
TEST_F(RvnServiceTest, StreamsSwappedFromTwoThreadsAnswerEveryRequest) {
    appstest::DemoServiceProcess demo;
    ASSERT_TRUE(demo.started());
    RvnService service(startup());
    ASSERT_TRUE(service.ready());
    const std::string sources[] = {demo.baseUrl() + "/cdn/gslb/vod/demo?quality=800",
                                   demo.baseUrl() + "/cdn/gslb/vod/demo?quality=1000"};
    std::vector<std::string> answers[2];
    const auto play = [&](int side) {
        for (int round = 0; round < 100; ++round) {
            const nlohmann::json reply = parse(service.playUrlSync(sources[side]));
            answers[side].push_back("wrapper " + reply["errCode"].dump());
            const net::HttpResult player = net::HttpSession::syncGET(reply["playUrl"], 10);
            const std::string& body = player.response.body;
            answers[side].push_back("player " + std::to_string(player.response.statusCode) + " " +
                                    body.substr(0, body.find_first_of("\r\n")));
        }
    };
    std::thread other(play, 1);
    play(0);
    other.join();
    const std::regex answered(
        "wrapper (0|\"-3\")|player 200 #EXTM3U|player 403 403 - Channels overflow, multi\\(no\\), now 1, max count 3");
    for (const auto& side : answers) {
        for (const std::string& answer : side) EXPECT_TRUE(std::regex_match(answer, answered)) << answer;
    }
    // Once the other page is done, a page gets its stream.
    EXPECT_EQ(parse(service.playUrlSync(sources[0]))["errCode"], 0);
}

// The engine stopped and started again under callers on several threads,
// each in a loop on one kind of entry: every call answers, as the running
// engine or as a stopped one does, and touches nothing the stop frees (the
// thread sanitizer watches this test).
TEST_F(RvnServiceTest, EngineStopsAndStartsUnderCallersOfEveryEntry) {
    // Logged lines go to a file, so that log calls reach the log's insides.
    const std::string logged = startup() + "&log_type=4&log_file=" + (dir_ / "engine.log").string();
    RvnService service(logged);
    ASSERT_TRUE(service.ready());
    // Nothing listens at the source: the engine answers its plays at once.
    const std::string source = "http://127.0.0.1:1/a.m3u8";
    const std::string segment = (dir_ / "segment.ts").string();
    const std::function<void()> callers[] = {
        [&] {
            const nlohmann::json reply = parse(service.playUrlSync(source));
            EXPECT_TRUE(reply.contains("errCode") && reply["playUrl"].is_string()) << reply.dump();
        },
        [&] { service.stopPlay(source); },
        [&] { EXPECT_NE(service.writeLogInfo("a caller's line"), 0); },
        [&] {
            // -2 while a new wrapper starts the engine again.
            EXPECT_GE(service.stateTotalDuration(source), -2);
            EXPECT_GE(service.stateDownloadedPercent(source), -2);
        },
        [&] {
            EXPECT_GE(rvn_set_channel_seek_position(source.c_str(), 1), -2);
            int32_t code = 0;
            const int32_t status = rvn_get_channel_segment_data(source.c_str(), segment.c_str(), 0, nullptr, nullptr,
                                                                &code, nullptr, nullptr, 0, nullptr);
            EXPECT_TRUE(status == -1 || (status == 0 && code != 0)) << status << " " << code;
        },
    };
    constexpr size_t kCallers = std::size(callers);
    std::atomic<int> calls[kCallers] = {};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < kCallers; ++i) {
        threads.emplace_back([&, i] {
            while (!done) {
                callers[i]();
                ++calls[i];
            }
        });
    }
    // Until every caller has gone round twice more: one call began and
    // ended in the state the engine is in now.
    const auto everyCallerCalled = [&] {
        int before[kCallers];
        for (size_t i = 0; i < kCallers; ++i) before[i] = calls[i];
        return testsupport::runMainUntil(
            [&] {
                for (size_t i = 0; i < kCallers; ++i)
                    if (calls[i] < before[i] + 2) return false;
                return true;
            },
            120);
    };
    std::vector<std::unique_ptr<RvnService>> restarts;
    for (int round = 0; round < 3; ++round) {
        if (round > 0) restarts.push_back(std::make_unique<RvnService>(logged));
        EXPECT_TRUE(service.ready());
        EXPECT_TRUE(everyCallerCalled());
        service.stop();
        EXPECT_EQ(rvn_get_port(), -1);
        EXPECT_TRUE(everyCallerCalled());
    }
    done = true;
    for (std::thread& thread : threads) thread.join();
}

TEST(RvnServiceProxyTest, CredentialsGoToTheEngineInBase64AndNeverToTheLog) {
    for (const char* name : {"HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) unsetenv(name);
    setenv("http_proxy", "http://alice:s3cret@127.0.0.1:3128/", 1);
    EXPECT_EQ(RvnService::systemProxyUrl(),
              "http://127.0.0.1:3128/proxy?enc=base64&username=YWxpY2U=&password=czNjcmV0");
    const std::string masked = RvnService::maskedSystemProxyUrl();
    EXPECT_EQ(masked, "http://127.0.0.1:3128/proxy?enc=base64&username=***&password=***");
    setenv("http_proxy", "socks5://127.0.0.1:1080", 1);
    EXPECT_EQ(RvnService::systemProxyUrl(), "");
    unsetenv("http_proxy");
    EXPECT_EQ(RvnService::systemProxyUrl(), "");
}

}  // namespace
