#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <thread>
#include <vector>

#include "tests/engine/entrance/EntranceTestSupport.h"
#include "tests/engine/entrance/RvndProcess.h"
#include "tests/support/FreePort.h"
#include "tests/support/TestSupport.h"

namespace {

using entrancetest::Daemon;

class RvndTest : public ::testing::Test {
protected:
    std::string noFile() const { return (dir_ / "no-rvn.config").string(); }
    testsupport::TempDir dir_;
};

std::string Url(int port, const std::string& path) { return "'http://127.0.0.1:" + std::to_string(port) + path + "'"; }

TEST_F(RvndTest, ServesRoutesAnswers404AndStopsOnSigterm) {
    Daemon daemon("port=0", dir_ / "out.txt", noFile());
    const int port = daemon.WaitForPort();
    ASSERT_GT(port, 0) << daemon.Output();
    EXPECT_EQ(entrancetest::CurlStatusAndBody(Url(port, "/state/ok") + " " + Url(port, "/state/all") + " " +
                                              Url(port, "/STATE/ok") + " " + Url(port, "/favicon.ico")),
              "OK 200\nNOT FOUND 404\n"
              "404 - Page Not Found 404\n404 - Page Not Found 404\n");
    EXPECT_EQ(daemon.StopWith(SIGTERM), 0);
    const std::string output = daemon.Output();
    // Engine format: "[time - LVL] [thread/process] origin(line)::text".
    EXPECT_TRUE(std::regex_search(output, std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} - INF\] \[\d+/\d+\] )"
                                                     R"(core::entrance::MainService\(\d+\)::\[\d+\]Thread start\r\n)")))
        << output;
    EXPECT_NE(output.find("Request uri(/STATE/ok) not support now"), std::string::npos);
    EXPECT_NE(output.find("]Exited\r\n"), std::string::npos) << output;
}

TEST_F(RvndTest, StopsCleanlyOnSigint) {
    Daemon daemon("port=0&log_type=0", dir_ / "out.txt", noFile());
    ASSERT_GT(daemon.WaitForPort(), 0) << daemon.Output();
    EXPECT_EQ(daemon.StopWith(SIGINT), 0);
}

TEST_F(RvndTest, BusyPortFallsBackAndTheStartupFileOverridesTheText) {
    entrancetest::BusyPort busy;
    const auto file = dir_ / "rvn.config";
    testsupport::writeFile(file, "port=" + std::to_string(busy.port()) + "\n");
    Daemon daemon("port=1&log_type=0", dir_ / "out.txt", file.string());
    const int port = daemon.WaitForPort();
    ASSERT_GT(port, 0) << daemon.Output();
    EXPECT_NE(port, busy.port());
    EXPECT_NE(port, 1);
    EXPECT_EQ(entrancetest::CurlStatusAndBody(Url(port, "/state/ok")), "OK 200\n");
    EXPECT_EQ(daemon.StopWith(SIGTERM), 0);
}

// The sanitizer's runtime need not come first when the hold is preloaded.
std::string AsanOptionsWithAnyLinkOrder() {
    const char* options = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (options != nullptr ? std::string(options) + ":" : "") +
           "verify_asan_link_order=0";
}

bool WaitForFile(const std::filesystem::path& file) {
    for (int i = 0; i < 1000 && !std::filesystem::exists(file); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::filesystem::exists(file);
}

// Two daemons start on one port at once: the first has bound it and not yet
// listened when the second binds and listens there. The first then finds the
// port in use as a failed bind would, falls back, and names the port it got.
TEST_F(RvndTest, TwoDaemonsStartingOnOnePortAtOnceBothServe) {
    const int wanted = testsupport::freeLoopbackPort();
    const std::string text = "port=" + std::to_string(wanted);
    const auto holdDir = dir_ / "hold";
    std::filesystem::create_directory(holdDir);
    Daemon held(text, dir_ / "held.txt", noFile(), 0,
                {std::string("LD_PRELOAD=") + WN_LISTEN_HOLD_LIBRARY, "LISTEN_HOLD_PORT=" + std::to_string(wanted),
                 "LISTEN_HOLD_DIR=" + holdDir.string(), AsanOptionsWithAnyLinkOrder()});
    ASSERT_TRUE(WaitForFile(holdDir / "held")) << held.Output();
    Daemon second(text, dir_ / "second.txt", noFile());
    ASSERT_EQ(second.WaitForPort(), wanted) << second.Output();
    testsupport::writeFile(holdDir / "go", "");
    const int fellBackTo = held.WaitForPort();
    ASSERT_GT(fellBackTo, 0) << held.Output();
    EXPECT_NE(fellBackTo, wanted);
    EXPECT_EQ(entrancetest::CurlStatusAndBody(Url(wanted, "/state/ok") + " " + Url(fellBackTo, "/state/ok")),
              "OK 200\nOK 200\n");
    EXPECT_EQ(held.StopWith(SIGTERM), 0);
    EXPECT_EQ(second.StopWith(SIGTERM), 0);
    // The log is written in batches: it is whole once the daemon stopped.
    const std::string output = held.Output();
    const std::string at = "at address 127.0.0.1:";
    EXPECT_NE(output.find("Open tcp port " + at + std::to_string(wanted) + " failed (98:"), std::string::npos)
        << output;
    EXPECT_NE(output.find("Listen " + at + std::to_string(fellBackTo) + " successfully"), std::string::npos) << output;
}

TEST_F(RvndTest, FailedStartExitsWithFailure) {
    Daemon daemon("port=0&address=bad", dir_ / "out.txt", noFile());
    EXPECT_EQ(daemon.WaitForPort(), -1);
    EXPECT_TRUE(daemon.Exited());
    EXPECT_EQ(daemon.status(), 1) << daemon.Output();
    EXPECT_NE(daemon.Output().find("Initialize failed, server start error"), std::string::npos);
}

// A port is read whole, from the text or the start-up file's line over it:
// nothing wraps round past 65535 or stops at the first letter.
TEST_F(RvndTest, APortThatIsNoPortIsABadArgument) {
    const std::string binary = (testsupport::buildDir() / "apps/rvnd/rvnd").string();
    const auto file = dir_ / "rvn.config";
    const struct {
        const char* text;
        const char* fileLine;  // null: no start-up file
        const char* line;
    } cases[] = {
        {"port=99999", nullptr, "rvnd: bad port=99999: a port is a whole number from 0 to 65535\n"},
        {"port=4294967297", nullptr, "rvnd: bad port=4294967297: a port is a whole number from 0 to 65535\n"},
        {"port=80abc&log_type=0", nullptr, "rvnd: bad port=80abc: a port is a whole number from 0 to 65535\n"},
        {"http_port=-1", nullptr, "rvnd: bad http_port=-1: a port is a whole number from 0 to 65535\n"},
        {"port=0", "port=65536", "rvnd: bad port=65536: a port is a whole number from 0 to 65535\n"},
        // The value as received, not cut at a NUL: unprintable bytes shown as escapes.
        {"port=80%00%0a1%7f%C3", nullptr,
         "rvnd: bad port=80\\x00\\x0A1\\x7F\\xC3: a port is a whole number from 0 to 65535\n"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(file);
        if (c.fileLine != nullptr) testsupport::writeFile(file, std::string(c.fileLine) + "\n");
        std::string output;
        EXPECT_EQ(testsupport::runCommand("timeout 10 " + binary + " '" + c.text + "' -f " + file.string() + " 2>&1",
                                          &output),
                  2)
            << c.text;
        EXPECT_EQ(output, c.line) << c.text;
    }
}

// Status code of one request, "000" when the connection failed or was reset.
std::string StatusOf(const std::string& url, int seconds = 10) {
    std::string output;
    testsupport::runCommand(
        "curl -s --noproxy '*' --max-time " + std::to_string(seconds) + " -o /dev/null -w '%{http_code}' " + url,
        &output);
    return output;
}

// The daemon stopped for longer than the watchdog's sleep gap while clients
// connect: the listener restarts, and every later request is served.
TEST_F(RvndTest, KeepsServingAfterBeingStoppedWhileClientsConnect) {
    Daemon daemon("port=0&log_type=0", dir_ / "out.txt", noFile());
    const int port = daemon.WaitForPort();
    ASSERT_GT(port, 0) << daemon.Output();
    ASSERT_EQ(StatusOf(Url(port, "/favicon.ico")), "404");
    daemon.Signal(SIGSTOP);
    std::vector<std::future<std::string>> during;
    for (int i = 0; i < 3; ++i) {
        during.push_back(std::async(std::launch::async, [port] { return StatusOf(Url(port, "/favicon.ico"), 20); }));
    }
    // The stall itself: longer than the 3 s gap the watchdog looks for.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    daemon.Signal(SIGCONT);
    for (auto& request : during) request.get();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(StatusOf(Url(port, "/favicon.ico")), "404") << i;
    EXPECT_EQ(daemon.StopWith(SIGTERM), 0);
}

// What the daemon answers a request written whole, read until it closes the
// connection (or nothing comes for 10 s).
std::string ExchangeWhole(int port, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const timeval patience{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    std::string read;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0) read.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return read;
}

// The daemon's connections end with their answer (no keep-alive): a client
// that asks before it sends its body still hears "100 Continue" and then
// its answer, and one whose body is too large its refusal at once. A client
// that sends its body unasked, or has none, just gets its answer.
TEST_F(RvndTest, AnswersAClientThatAsksBeforeItsBody) {
    Daemon daemon("port=0&log_type=0", dir_ / "out.txt", noFile());
    const int port = daemon.WaitForPort();
    ASSERT_GT(port, 0) << daemon.Output();
    const std::string body(4096, 'b');
    testsupport::writeFile(dir_ / "small", body);
    testsupport::writeFile(dir_ / "large", std::string(2 << 20, 'b'));
    // curl waits this long for the word before it sends the body unasked.
    const std::string ask =
        "curl -s -i --noproxy '*' --max-time 60 -H 'Expect: 100-continue' "
        "--expect100-timeout 30 --data-binary @";
    std::string answer;
    testsupport::runCommand(ask + (dir_ / "small").string() + " " + Url(port, "/state/ok"), &answer);
    EXPECT_EQ(0u, answer.rfind("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n", 0)) << answer;
    EXPECT_TRUE(answer.ends_with("\r\n\r\nOK")) << answer;
    const auto start = std::chrono::steady_clock::now();
    std::string refused;
    testsupport::runCommand(ask + (dir_ / "large").string() + " " + Url(port, "/state/ok"), &refused);
    EXPECT_EQ(0u, refused.rfind("HTTP/1.1 413 Payload Too Large\r\n", 0)) << refused.substr(0, 300);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

    const std::string head = "POST /state/ok HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\nContent-Length: ";
    // Whether the word comes depends on how the bytes arrive; the answer comes.
    const std::string word = "HTTP/1.1 100 Continue\r\n\r\n";
    std::string unasked = ExchangeWhole(port, head + "4096\r\n\r\n" + body);
    if (unasked.starts_with(word)) unasked.erase(0, word.size());
    EXPECT_EQ(0u, unasked.rfind("HTTP/1.1 200 OK\r\n", 0)) << unasked;
    EXPECT_TRUE(unasked.ends_with("\r\n\r\nOK")) << unasked;
    const std::string bodiless = ExchangeWhole(port, head + "0\r\n\r\n");
    EXPECT_EQ(0u, bodiless.rfind("HTTP/1.1 200 OK\r\n", 0)) << bodiless;
    EXPECT_TRUE(bodiless.ends_with("\r\n\r\nOK")) << bodiless;
    EXPECT_EQ(daemon.StopWith(SIGTERM), 0);
}

TEST_F(RvndTest, HelpListsTheStartupNamesWithTheirDefaults) {
    const std::string binary = (testsupport::buildDir() / "apps/rvnd/rvnd").string();
    std::string help;
    ASSERT_EQ(testsupport::runCommand(binary + " --help", &help), 0);
    EXPECT_EQ(help.rfind("usage: rvnd ", 0), 0u) << help;
    // The defaults the daemon appends and those the engine applies itself.
    for (const char* line :
         {"  port=6990 ", "  address=127.0.0.1 ", "  data_dir= ", "  log_type=3 ", "  log_file= ", "  log_level=254 ",
          "  proxy= ", "  app_id=4000 ", "  ostype=ios ", "  hwtype=iPhone ", "Example:\n  rvnd \"port=",
          "/sdcard/zento/rvn.config", "standard output", "  upnp=0 ", "  share_address= ", "  log_host=127.0.0.1:7101 ",
          "  stat_host=127.0.0.1:7103 ", "  scheduler_host=127.0.0.1:7109 ", "  live_scheduler_host=127.0.0.1:7108 "}) {
        EXPECT_NE(help.find(line), std::string::npos) << line << "\n" << help;
    }

    std::string usage;
    EXPECT_EQ(testsupport::runCommand(binary + " a b 2>&1", &usage), 2);
    EXPECT_EQ(usage, "usage: rvnd [START-UP-TEXT] [-f START-UP-FILE] | rvnd --help\n");
}

}  // namespace
