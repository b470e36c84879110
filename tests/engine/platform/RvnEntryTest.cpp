#include "engine/platform/RvnEntry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/common/Clock.h"
#include "engine/core/common/Log.h"
#include "engine/entrance/HlsServer.h"
#include "engine/entrance/MainService.h"
#include "platform/foundation/Post.h"
#include "tests/engine/core/supernode/HttpServerTestAccess.h"
#include "tests/engine/platform/QuietStartup.h"
#include "tests/support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using rvntest::kQuiet;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A waiting entry must hold out for its whole limit and then give up. Its
// limit is a count of 10 ms sleeps, each of which a loaded machine
// lengthens (a 5 s limit took 11.6 s beside 16 busy loops), so only a hang
// fails.
void ExpectGaveUpAfter(double elapsed, double limit) {
    EXPECT_GE(elapsed, limit - 0.05);
    EXPECT_LT(elapsed, 60.0) << "a limit of " << limit << " s";
}

// Every test calls the entries from a thread of its own, as the application
// does, and leaves no engine behind.
class RvnEntryTest : public ::testing::Test {
protected:
    ~RvnEntryTest() override { rvn_stop_service(); }

    template <typename Function>
    static void OnAppThread(Function function) {
        std::thread thread(function);
        thread.join();
    }

    testsupport::TempDir dir_;
};

TEST_F(RvnEntryTest, WithoutEngineEveryEntryAnswersItsMissingCode) {
    OnAppThread([] {
        EXPECT_EQ(rvn_stop_service(), -1);
        EXPECT_EQ(rvn_activate(), -3);
        EXPECT_EQ(rvn_set_network_type(3), -1);
        EXPECT_EQ(rvn_set_channel_seek_position("http://x/a.m3u8", 1.0), -1);
        EXPECT_EQ(rvn_set_system_proxy(nullptr), -1);
        EXPECT_EQ(rvn_cache_url("k", nullptr), -1);
        EXPECT_EQ(rvn_get_port(), -1);
        EXPECT_EQ(rvn_write_log(2, "x"), -1);
        EXPECT_EQ(rvn_get_channel_segment_data("u", "p", 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
                  -1);
        EXPECT_EQ(rvn_state_total_duration(nullptr, "u"), -1);
        EXPECT_EQ(rvn_state_downloaded_percent(nullptr, "u"), -1.0);
        EXPECT_EQ(rvn_version_number(), 986);
        EXPECT_STREQ(rvn_version_string(), "0.9.86");
    });
}

TEST_F(RvnEntryTest, StartListensAndASecondStartKeepsTheFirstPort) {
    OnAppThread([] {
        ASSERT_EQ(rvn_start_service(kQuiet, "com.example.app"), 2);
        int32_t port = rvn_get_port();
        EXPECT_GT(port, 0);
        EXPECT_EQ(core::entrance::MainService::Instance()
                      ->GetParams()
                      .find("core.envoriment.externalAppPackageName")
                      .asString(),
                  "com.example.app");
        EXPECT_EQ(rvn_start_service("log_type=0&port=1", nullptr), 2);
        EXPECT_EQ(rvn_get_port(), port);
        EXPECT_EQ(rvn_activate(), 0);
        EXPECT_EQ(rvn_stop_service(), 0);
        EXPECT_EQ(rvn_stop_service(), -1);
    });
}

TEST_F(RvnEntryTest, FailedStartReportsZeroAndLeavesNoEngine) {
    OnAppThread([] {
        EXPECT_EQ(rvn_start_service("log_type=0&port=0&address=not-an-address", ""), 0);
        EXPECT_EQ(rvn_get_port(), -1);
        EXPECT_EQ(rvn_stop_service(), -1);
        // A later start is not mistaken for the running engine.
        EXPECT_EQ(rvn_start_service(kQuiet, ""), 2);
        EXPECT_GT(rvn_get_port(), 0);
    });
}

TEST_F(RvnEntryTest, NetworkTypeEntryAnswersThePreviousType) {
    OnAppThread([] {
        ASSERT_EQ(rvn_start_service(kQuiet, ""), 2);
        int32_t initial = rvn_set_network_type(3);
        EXPECT_GE(initial, 0);
        EXPECT_EQ(rvn_set_network_type(1), 3);
        EXPECT_EQ(rvn_set_network_type(2), 1);
        EXPECT_EQ(rvn_set_system_proxy("http://127.0.0.1:3128"), 0);
        EXPECT_EQ(rvn_cache_url("key", "data"), 0);
    });
}

TEST_F(RvnEntryTest, UnknownChannelAnswersQuicklyAndWritesNoFile) {
    std::string path = (dir_.path() / "out.ts").string();
    OnAppThread([&] {
        ASSERT_EQ(rvn_start_service(kQuiet, ""), 2);
        // 0, not the -2 of a wait that ran out: the engine thread answered.
        EXPECT_EQ(rvn_set_channel_seek_position("http://127.0.0.1:1/none.m3u8", 5.0), 0);

        int32_t width = 0, height = 0, code = -1, size = -1;
        double offset = -1, duration = -1;
        EXPECT_EQ(rvn_get_channel_segment_data("http://127.0.0.1:1/none.m3u8", path.c_str(), 1, &width, &height, &code,
                                               &offset, &duration, 3.5, &size),
                  0);
        EXPECT_EQ(code, 11);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(rvn_state_total_duration(nullptr, "http://127.0.0.1:1/none.m3u8"), -1);
        EXPECT_EQ(rvn_state_last_receive_speed(nullptr, "http://127.0.0.1:1/none.m3u8"), -1);
    });
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(RvnEntryTest, WriteLogTakesTheTextLiterally) {
    OnAppThread([] {
        ASSERT_EQ(rvn_start_service("log_type=1&port=0&app_id=4000", ""), 2);
        testing::internal::CaptureStdout();
        int32_t written = rvn_write_log(16, "100%s done %d");
        // An info line waits for the log's next batch; take it out now.
        core::common::Log::Instance()->Flush();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_GT(written, 0);
        EXPECT_NE(out.find("100%s done %d"), std::string::npos) << out;
    });
}

}  // namespace

namespace {

// The engine thread busy with something else: the waiting entries give up
// after their limits and say so, and the late handlers still run safely.
TEST_F(RvnEntryTest, WaitingEntriesTimeOutWhenTheEngineThreadIsBusy) {
    OnAppThread([] {
        ASSERT_EQ(rvn_start_service(kQuiet, ""), 2);
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        foundation::post(*core::entrance::MainService::Instance()->GetIoService(), [released] { released.wait(); });

        auto start = Clock::now();
        EXPECT_EQ(rvn_set_channel_seek_position("http://127.0.0.1:1/a.m3u8", 1.0), -2);
        ExpectGaveUpAfter(SecondsSince(start), 1.0);

        int32_t code = -1, size = -1;
        double offset = -1, duration = -1;
        start = Clock::now();
        EXPECT_EQ(rvn_get_channel_segment_data("http://127.0.0.1:1/a.m3u8", "/nonexistent/x", 0, nullptr, nullptr,
                                               &code, &offset, &duration, 0, &size),
                  0);
        ExpectGaveUpAfter(SecondsSince(start), 5.0);
        EXPECT_EQ(code, 13);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(offset, 0);
        EXPECT_EQ(duration, 0);
        release.set_value();
    });
}

// A stop while an entry waits for the busy engine thread: the entry ends at
// once with the answer of a stopped engine, rather than hold the stop for
// its whole 5 s wait, and leaves its out-values alone.
TEST_F(RvnEntryTest, AStopEndsTheWaitOfAnEntryAtOnce) {
    ASSERT_EQ(rvn_start_service(kQuiet, ""), 2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    foundation::post(*core::entrance::MainService::Instance()->GetIoService(), [released] { released.wait(); });
    int32_t code = -7;
    auto waiting = std::async(std::launch::async, [&code] {
        const auto start = Clock::now();
        const int32_t status = rvn_get_channel_segment_data("http://127.0.0.1:1/a.m3u8", "/nonexistent/x", 0, nullptr,
                                                            nullptr, &code, nullptr, nullptr, 0, nullptr);
        return std::make_pair(status, SecondsSince(start));
    });
    // Time for the entry to begin its wait; a stop that came first would
    // turn it away with the same answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto stopping = std::async(std::launch::async, [] { return rvn_stop_service(); });
    const auto [status, seconds] = waiting.get();
    release.set_value();
    EXPECT_EQ(stopping.get(), 0);
    EXPECT_EQ(status, -1);
    EXPECT_LT(seconds, 5.0) << "the wait ran out instead of ending with the stop";
    EXPECT_EQ(code, -7);
}

}  // namespace

namespace {

std::string FetchStatus(int32_t port, const std::string& path) {
    std::string output;
    testsupport::runCommand(
        "curl -s --noproxy '*' --max-time 10 -o /dev/null -w '%{http_code}' "
        "'http://127.0.0.1:" +
            std::to_string(port) + path + "'",
        &output);
    return output;
}

// Activations from several application threads while players fetch: the
// checks run on the engine thread, restarts keep the port, and the port
// entry reports the port that really listens.
TEST_F(RvnEntryTest, ActivationsFromManyThreadsKeepOneListenerOnOnePort) {
    ASSERT_EQ(rvn_start_service(kQuiet, ""), 2);
    const int32_t port = rvn_get_port();
    ASSERT_GT(port, 0);
    auto server = core::entrance::MainService::Instance()->GetServer();
    // A sleep seen by the watchdog: activations now ask for restarts.
    foundation::post(*core::entrance::MainService::Instance()->GetIoService(),
                     [server] { Edit(*server).lastSleepTime = core::common::GetUptimeMicroseconds(); });
    std::atomic<bool> stop{false};
    std::vector<std::thread> activators;
    std::atomic<int> restartsAsked{0};
    for (int i = 0; i < 4; ++i) {
        activators.emplace_back([&] {
            for (int n = 0; n < 200 && !stop; ++n) {
                const int32_t result = rvn_activate();
                EXPECT_GE(result, 0);
                restartsAsked += result == 1;
                EXPECT_EQ(rvn_get_port(), port);
            }
        });
    }
    std::vector<std::future<std::string>> players;
    for (int i = 0; i < 8; ++i) {
        players.push_back(std::async(std::launch::async, [port] {
            std::string statuses;
            for (int n = 0; n < 5; ++n) statuses += FetchStatus(port, "/play/cache?key=x") + " ";
            return statuses;
        }));
    }
    for (auto& player : players) player.get();
    stop = true;
    for (auto& thread : activators) thread.join();
    EXPECT_GT(restartsAsked.load(), 0);
    EXPECT_EQ(rvn_get_port(), port);
    // On a loaded machine an activation whose answer timed out still runs on
    // the engine thread later and may ask one more restart, which closes what
    // is connected then; a restart that cannot bind yet tries again shortly.
    // Once the engine thread has run what was asked, the one listener answers.
    for (int turn = 0; turn < 2; ++turn) {
        std::promise<void> ran;
        foundation::post(*core::entrance::MainService::Instance()->GetIoService(), [&ran] { ran.set_value(); });
        ran.get_future().wait();
    }
    std::string status;
    for (int attempt = 0; attempt < 20; ++attempt) {
        status = FetchStatus(port, "/play/cache?key=x");
        if (status == "404") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_EQ(status, "404");
}

// A handler that throws on the engine thread is logged and the engine keeps
// serving.
TEST_F(RvnEntryTest, AThrowingEngineTaskLeavesTheEngineServing) {
    const std::string log = (dir_ / "engine.log").string();
    ASSERT_EQ(rvn_start_service(("port=0&app_id=4000&log_type=4&log_file=" + log).c_str(), ""), 2);
    const int32_t port = rvn_get_port();
    foundation::post(*core::entrance::MainService::Instance()->GetIoService(),
                     [] { throw std::runtime_error("broken task"); });
    EXPECT_EQ(FetchStatus(port, "/play/cache?key=x"), "404");
    EXPECT_EQ(rvn_stop_service(), 0);
    EXPECT_NE(testsupport::readFile(log).find("Engine task failed with exception(std::runtime_error: broken task)"),
              std::string::npos);
}

}  // namespace
