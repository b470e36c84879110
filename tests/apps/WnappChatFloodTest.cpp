// The application's match walk with a chat room that floods 1 MiB lines:
// the main loop keeps turning, the short lines between them show, and
// --watch ends the run on time.
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/apps/DemoServiceProcess.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

bool waitUntil(const std::function<bool()>& done, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

TEST(WnappChatFlood, WatchEndsOnTimeWhileTheRoomFloods) {
    appstest::DemoServiceProcess service;
    ASSERT_TRUE(service.started());
    testsupport::TempDir dir;
    testsupport::ChildProcess::Options hostOptions;
    hostOptions.stdoutFile = dir / "host.out";
    hostOptions.stopSignal = SIGTERM;
    testsupport::ChildProcess host(
        {"/usr/bin/python3", (testsupport::sourceDir() / "tests" / "apps" / "chat_flood_host.py").string()},
        hostOptions);
    std::string hostPort;
    ASSERT_TRUE(waitUntil(
        [&] {
            std::ifstream in(dir / "host.out");
            std::string word;
            return in >> word >> hostPort && word == "port";
        },
        30));
    // Every host on the demo service but the chat history, which names the flood.
    std::ofstream(dir / "hosts.json") << R"({"base": ")" << service.baseUrl()
                                      << R"(", "chatHistory": "http://127.0.0.1:)" << hostPort << R"("})";

    constexpr double kWatch = 5;
    testsupport::ChildProcess::Options options;
    options.stdoutFile = dir / "out.txt";
    options.stderrFile = dir / "err.txt";
    options.environment = {"WN_HOME=" + (dir / "home").string(), "WN_HOSTS_FILE=" + (dir / "hosts.json").string()};
    testsupport::ChildProcess app({WN_WNAPP_BINARY, "--open-match", "9202", "--dump-after", "150", "--watch",
                                   std::to_string(static_cast<int>(kWatch))},
                                  options);
    auto output = [&] { return testsupport::readFile(dir / "out.txt"); };
    ASSERT_TRUE(waitUntil([&] { return output().find("match page: watching for") != std::string::npos; }, 150))
        << output();
    const auto watching = Clock::now();
    // After the watch: the engine's figures (at most 5 s) and the screen.
    ASSERT_EQ(app.waitForExit(kWatch + 30), 0) << output();
    const double afterWatch = std::chrono::duration<double>(Clock::now() - watching).count();
    EXPECT_LT(afterWatch, kWatch + 20) << "the run ends on time";
    const std::string out = output();
    EXPECT_NE(out.find("chat: pushed 小: 第"), std::string::npos) << "the short lines get through";
    EXPECT_EQ(out.find("chat: pushed 洪水"), std::string::npos) << "1 MiB lines are dropped";
    EXPECT_NE((out + testsupport::readFile(dir / "err.txt")).find("chat: dropped"), std::string::npos);
}

}  // namespace
