// The engine daemon probed as a hostile peer would, on loopback: floods of
// idle connections to its listeners under a small file limit, and an RTMP
// node that floods it with chunk streams.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/common/UrlEncoding.h"
#include "tests/apps/DemoServiceProcess.h"
#include "tests/engine/entrance/EntranceTestSupport.h"
#include "tests/engine/entrance/LoopbackEngine.h"
#include "tests/engine/entrance/RvndProcess.h"
#include "tests/engine/entrance/ScriptServer.h"
#include "tests/engine/entrance/UnfinishedBodies.h"
#include "tests/support/MemoryBound.h"
#include "tests/support/TestSupport.h"

namespace entrancetest {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Address(const std::string& ip, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
    return address;
}

// Clients that connect and then say nothing; closed when the object goes.
class IdleClients {
public:
    IdleClients(const std::string& ip, int port, int count) {
        const sockaddr_in address = Address(ip, port);
        for (int i = 0; i < count; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd < 0) break;
            connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
            fds_.push_back(fd);
        }
    }
    ~IdleClients() {
        for (int fd : fds_) close(fd);
    }
    IdleClients(const IdleClients&) = delete;
    IdleClients& operator=(const IdleClients&) = delete;

    size_t size() const { return fds_.size(); }

private:
    std::vector<int> fds_;
};

int64_t MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// How a connect went: how long it took, and whether its SYN had to be sent
// again, which only a full listen queue that dropped it makes happen on
// loopback. The kernel says the second; the first depends on the load.
struct ConnectTaken {
    int64_t milliseconds = 0;
    bool synSentAgain = false;
};

bool SynSentAgain(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    return getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_total_retrans > 0;
}

// What a GET of target on a fresh connection is answered, read until it
// holds until (or the connection ends, or seconds pass without a byte).
// connect, when given, becomes how the connect went.
std::string FetchUntil(const std::string& ip, int port, const std::string& target, const std::string& until,
                       int seconds, ConnectTaken* connect = nullptr) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    const sockaddr_in address = Address(ip, port);
    std::string answer;
    const auto start = Clock::now();
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    if (connect != nullptr) *connect = {MillisecondsSince(start), connected && SynSentAgain(fd)};
    if (connected) {
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + ip + "\r\nConnection: close\r\n\r\n";
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[1024];
        ssize_t got = 0;
        while (answer.find(until) == std::string::npos && (got = recv(fd, buffer, sizeof(buffer), 0)) > 0) {
            answer.append(buffer, static_cast<size_t>(got));
        }
    }
    close(fd);
    return answer;
}

// Long enough for a daemon that answers at all to answer, also under a
// sanitizer on a machine loaded by a parallel suite.
constexpr int kAnswersAtAllSeconds = 60;

// Milliseconds until "/state/ok" answered "OK" on a fresh connection; -1
// when no answer came within seconds.
int64_t StateOkMilliseconds(const std::string& ip, int port, ConnectTaken* connect = nullptr, int seconds = 5) {
    const auto start = Clock::now();
    const std::string answer = FetchUntil(ip, port, "/state/ok", "\r\n\r\nOK", seconds, connect);
    return answer.find("\r\n\r\nOK") == std::string::npos ? -1 : MillisecondsSince(start);
}

// The /state/ok probes taken while a flood runs.
struct StateOkProbes {
    int count = 0;
    int unanswered = 0;
    int synSentAgain = 0;        // connects dropped from a full listen queue at first
    int64_t slowest = 0;         // milliseconds
    int64_t slowestConnect = 0;  // milliseconds

    // One probe that waits at most seconds, then a pause of 100 ms.
    void Take(const std::string& ip, int port, int seconds = 5) {
        ConnectTaken connect;
        const int64_t took = StateOkMilliseconds(ip, port, &connect, seconds);
        ++count;
        unanswered += took < 0;
        synSentAgain += connect.synSentAgain;
        slowest = std::max(slowest, took);
        slowestConnect = std::max(slowestConnect, connect.milliseconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::string Text() const {
        return std::to_string(count) + " probes of /state/ok, slowest " + std::to_string(slowest) + " ms (connect " +
               std::to_string(slowestConnect) + " ms), " + std::to_string(unanswered) + " unanswered, " +
               std::to_string(synSentAgain) + " connects sent again";
    }
};

// The fastest of a few answers; -1 when any of them never came.
int64_t BestStateOkMilliseconds(const std::string& ip, int port) {
    int64_t best = -1;
    for (int i = 0; i < 5; ++i) {
        const int64_t took = StateOkMilliseconds(ip, port);
        if (took < 0) return -1;
        best = best < 0 ? took : std::min(best, took);
    }
    return best;
}

// The status line of the answer to a GET of target on a fresh connection;
// empty when none came within 60 s.
std::string StatusLineOf(const std::string& ip, int port, const std::string& target) {
    const std::string answer = FetchUntil(ip, port, target, "\r\n", 60);
    const size_t end = answer.find("\r\n");
    return end == std::string::npos ? std::string() : answer.substr(0, end);
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A memory figure of a process in kB from /proc: "VmRSS" (resident now) or
// "VmHWM" (the most it was resident).
int64_t MemoryKilobytes(pid_t pid, const std::string& field = "VmRSS") {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
    }
    return -1;
}

template <typename Condition>
bool WaitFor(Condition condition, int seconds) {
    const auto giveUp = Clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (Clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

constexpr int kFileLimit = 256;
constexpr int kIdleClients = 300;

// Under a limit of 256 files, 300 silent clients on the local server and
// 300 on the websocket share server: the engine keeps its handles and its
// thread, /state/ok answers at once, and the log says so in a few lines.
TEST(HostilePeersTest, IdleConnectionsToEveryListenerLeaveTheLocalApiAnswering) {
    testsupport::TempDir dir;
    appstest::DemoServiceProcess demo({"--p2p", "websocket"});
    ASSERT_TRUE(demo.started());
    const std::string ip = "127.0.0.6";
    Daemon daemon("port=0&address=" + ip + "&selector_host=127.0.0.1:" + std::to_string(demo.port()) +
                      "&data_dir=" + (dir / "engine").string() + "&log_type=1&log_level=14",
                  dir / "engine.out", (dir / "none").string(), kFileLimit);
    const int port = daemon.WaitForPort();
    ASSERT_GT(port, 0) << daemon.Output();
    // A play opens the channel, and with it the websocket share server.
    FetchUrl("http://" + ip + ":" + std::to_string(port) + "/play?enc=raw&url=" + demo.baseUrl() + "/cdn/gslb/vod/demo",
             30);
    std::smatch share;
    const std::regex sharePort("share server port\\(([0-9]+)\\)");
    std::string output;  // outlives the match, which points into it
    ASSERT_TRUE(WaitFor(
        [&] {
            output = daemon.Output();
            return std::regex_search(output, share, sharePort);
        },
        30))
        << daemon.Output();
    const int shareServerPort = std::stoi(share[1]);
    // Without the floods, in the same minute: what the machine's load adds
    // to an answer, which the bounds below allow on top of their own.
    const int64_t quiet = BestStateOkMilliseconds(ip, port);
    ASSERT_GT(quiet, -1);

    IdleClients toShare(ip, shareServerPort, kIdleClients);
    IdleClients toLocal(ip, port, kIdleClients);
    ASSERT_EQ(toShare.size() + toLocal.size(), 2u * kIdleClients);
    // Whatever the engine still has to take in of the floods, it has to
    // answer meanwhile.
    const int64_t best = BestStateOkMilliseconds(ip, port);
    EXPECT_GE(best, 0) << "no answer within 5 s";
    EXPECT_LT(best, quiet + 100) << quiet << " ms without the floods";
    // A little later, once every client got in or was turned away, too.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int64_t later = BestStateOkMilliseconds(ip, port);
    EXPECT_GE(later, 0);
    EXPECT_LT(later, quiet + 100) << quiet << " ms without the floods";

    output = daemon.Output();
    EXPECT_LE(CountOf(output, "Accepted new connection failed"), 4u) << output.substr(0, 4000);
    EXPECT_LE(CountOf(output, "Refused connection"), 4u);
    EXPECT_GE(CountOf(output, "Refused connection"), 1u) << "the share server turned the surplus away";
    EXPECT_FALSE(daemon.Exited());
}

// The RTMP node of a real-time stream floods the engine: Abort messages for
// chunk streams never used must not grow its memory, a node that opens
// chunk stream after chunk stream is cut off, and so is one that leaves
// long messages one byte short on stream after stream (16 MiB ones are
// longer than any message taken; 7 MiB ones pass the budget at the third).
// The engine's memory stays near where it was, at its peak and once the
// node's connection has ended.
TEST(HostilePeersTest, AnRtmpNodeCannotGrowTheEngineMemory) {
    struct Case {
        const char* mode;
        int count;
        int length;           // of each unfinished message
        const char* nodeEnd;  // what the node saw: all sent, or the engine hung up
    };
    const Case cases[] = {{"abort", 1500000, 0, "flooded 1 "},
                          {"streams", 60000, 0, "closed 1 "},
                          {"unfinished", 24, 0xFFFFFF, "closed 1 "},
                          {"unfinished", 24, 7 * 1024 * 1024, "closed 1 "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.length));
        testsupport::TempDir dir;
        ScriptServer node("tests/engine/entrance/rtmp_flood_node.py",
                          std::string(c.mode) + " " + std::to_string(c.count) + " " + std::to_string(c.length),
                          dir / "node.out");
        ASSERT_GT(node.port(), 0) << node.Lines();
        testsupport::keepSanitizerQuarantineSmall();
        Daemon daemon("port=0&enable_rtl_stream=1&log_type=1&log_level=14", dir / "engine.out",
                      (dir / "none").string());
        const int port = daemon.WaitForPort();
        ASSERT_GT(port, 0) << daemon.Output();
        const int64_t before = MemoryKilobytes(daemon.pid());
        const std::string url =
            "http://127.0.0.1:" + std::to_string(port) +
            "/stream/live.flv?enc=raw&debuglink=1&url=rtmp://127.0.0.1:" + std::to_string(node.port()) + "/live/x";
        // The flood takes seconds alone and minutes beside a parallel suite;
        // the player stays until the daemon stops, so the stream stays open.
        auto player = std::async(std::launch::async, [url] { return FetchUrl(url, 180); });
        EXPECT_TRUE(WaitFor([&] { return node.Lines().find(c.nodeEnd) != std::string::npos; }, 180))
            << node.Lines() << daemon.Output().substr(0, 4000);
        const int64_t after = MemoryKilobytes(daemon.pid());
        const int64_t peak = MemoryKilobytes(daemon.pid(), "VmHWM");
        EXPECT_LT(after - before, testsupport::memoryBoundKiB(64 * 1024))
            << before << " kB before, " << after << " kB after";
        EXPECT_LT(peak - before, testsupport::memoryBoundKiB(96 * 1024))
            << before << " kB before, " << peak << " kB at the peak";
        EXPECT_GE(StateOkMilliseconds("127.0.0.1", port, nullptr, kAnswersAtAllSeconds), 0);
        daemon.StopWith(SIGTERM);
        player.wait();
        if (std::string(c.mode) == "streams") {
            EXPECT_GE(CountOf(daemon.Output(), "more than a node may open"), 1u);
        }
    }
}

// How long a probe waits its turn behind the flood. A sanitized engine
// takes each refused client many times slower (ThreadSanitizer spends half
// its time on the bytes it drops from them), and at a load of 20 or more
// the thousand connects ahead of a probe take it seconds.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kFloodProbeSeconds = 20;
#else
constexpr int kFloodProbeSeconds = 5;
#endif

// For 20 s a thousand clients at a time each announce a 1 MiB body and
// leave it one byte short, coming back whenever the engine closes them:
// with no file limit, and under one of 1024 (where half of it is all the
// local server may hold). No route reads a body, so the engine's memory
// stays near where it was, and /state/ok is answered all the while: its
// connect waits its turn in the listen queue, never dropped from it.
TEST(HostilePeersTest, UnfinishedBodiesNeitherGrowTheEngineNorKeepThePlayerOut) {
    constexpr int kClients = 1000;
    for (const int fileLimit : {0, 1024}) {
        SCOPED_TRACE(fileLimit);
        testsupport::TempDir dir;
        testsupport::keepSanitizerQuarantineSmall();
        const std::string ip = "127.0.0.7";
        Daemon daemon("port=0&address=" + ip + "&log_type=1&log_level=14", dir / "engine.out", (dir / "none").string(),
                      fileLimit);
        const int port = daemon.WaitForPort();
        ASSERT_GT(port, 0) << daemon.Output();
        ASSERT_GE(StateOkMilliseconds(ip, port, nullptr, kAnswersAtAllSeconds), 0);
        const int64_t before = MemoryKilobytes(daemon.pid());
        StateOkProbes probes;
        {
            UnfinishedBodies flood(ip, port, kClients, 1048576, 20);
            while (!flood.Finished()) probes.Take(ip, port, kFloodProbeSeconds);
            // Each is refused at once; under the file limit some are closed
            // to make room before their head is in.
            EXPECT_GE(flood.Connected(), kClients);
            EXPECT_GE(flood.Refused(), kClients);
        }
        const int64_t peak = MemoryKilobytes(daemon.pid(), "VmHWM");
        std::cout << "file limit " << fileLimit << ": " << before << " kB before, " << peak << " kB at the peak, "
                  << probes.Text() << "\n";
        EXPECT_LT(peak - before, testsupport::memoryBoundKiB(64 * 1024))
            << before << " kB before, " << peak << " kB at the peak";
        EXPECT_EQ(0, probes.unanswered) << probes.Text();
        // The kernel takes a connect in the listen queue at once, however
        // busy the engine is: none was dropped by a full queue and sent again.
        EXPECT_EQ(0, probes.synSentAgain) << probes.Text();
        EXPECT_FALSE(daemon.Exited()) << daemon.Output().substr(0, 4000);
    }
}

// Ten local clients at once ask to play a URL given as 27 KB of query that
// inflates ("defb64") to 20 MiB, in each framing deflate comes in. Each is
// refused with 414 and one log line, without inflating further than a URL
// can be long: the engine's memory stays near where it was, and /state/ok is
// answered in well under a second throughout.
TEST(HostilePeersTest, UrlParametersThatInflateFarNeitherGrowTheEngineNorStallIt) {
    constexpr int kAtOnce = 10;
    constexpr size_t kInflatedSize = 20 * 1048576;
    testsupport::TempDir dir;
    testsupport::keepSanitizerQuarantineSmall();
    const std::string ip = "127.0.0.8";
    Daemon daemon("port=0&address=" + ip + "&log_type=1&log_level=14", dir / "engine.out", (dir / "none").string());
    const int port = daemon.WaitForPort();
    ASSERT_GT(port, 0) << daemon.Output();
    ASSERT_GE(StateOkMilliseconds(ip, port, nullptr, kAnswersAtAllSeconds), 0);
    const int64_t before = MemoryKilobytes(daemon.pid());
    StateOkProbes probes;
    for (const char* format : {"zlib", "gzip", "deflate"}) {
        const std::string param = core::common::UrlEncode(Defb64UrlParam(format, kInflatedSize));
        const std::string target = "/play?enc=defb64&url=" + param;
        std::vector<std::future<std::string>> answers;
        for (int i = 0; i < kAtOnce; ++i) {
            answers.push_back(std::async(std::launch::async, [&] { return StatusLineOf(ip, port, target); }));
        }
        const auto pending = [&] {
            return std::any_of(answers.begin(), answers.end(), [](const std::future<std::string>& answer) {
                return answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
            });
        };
        do {
            probes.Take(ip, port);
        } while (pending());
        for (auto& answer : answers) {
            EXPECT_EQ("HTTP/1.1 414 URI Too Long", answer.get()) << format << " " << param.size();
        }
    }
    const int64_t peak = MemoryKilobytes(daemon.pid(), "VmHWM");
    std::cout << before << " kB before, " << peak << " kB at the peak, " << probes.Text() << "\n";
    EXPECT_LT(peak - before, testsupport::memoryBoundKiB(64 * 1024))
        << before << " kB before, " << peak << " kB at the peak";
    EXPECT_EQ(0, probes.unanswered) << probes.Text();
    EXPECT_LT(probes.slowest, 1000);
    EXPECT_EQ(3u * kAtOnce, CountOf(daemon.Output(), "its url parameter inflates past"));
    EXPECT_FALSE(daemon.Exited());
}

}  // namespace
}  // namespace entrancetest
