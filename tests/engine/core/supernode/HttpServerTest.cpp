#include "engine/core/supernode/HttpServer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include "engine/core/common/Clock.h"
#include "engine/core/common/Log.h"
#include "engine/core/supernode/HttpConnectionIo.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/engine/core/supernode/HttpServerTestAccess.h"
#include "tests/engine/core/supernode/HttpServerTestHarness.h"
#include "tests/engine/core/supernode/HttpTestPeer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FreePort.h"
#include "tests/support/TestSupport.h"

using core::supernode::HttpConnection;
using core::supernode::HttpServer;
using supernodetest::HttpServerTestHarness;
using supernodetest::RawExchange;

namespace {

using LogLines = supernodetest::EngineLogLines;

bool Hello(HttpConnection* c) { return c->SendResponse(200, "OK", "", "hello"); }

std::string Get(uint32_t port) { return RawExchange(port, "GET / HTTP/1.1\r\n\r\n"); }

// Waits for what the engine thread does for a local client: at once on any
// machine, and far within the limit on a loaded one.
bool Eventually(const std::function<bool()>& condition, double seconds = 30.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(HttpServerTest, ListensOnLoopbackByDefaultAndRefusesBadAddresses) {
    HttpServerTestHarness harness(Hello);
    uint32_t port = 0;
    ASSERT_TRUE(harness.server.Start("", port, false, true));
    EXPECT_EQ("127.0.0.1", harness.server.Address());
    EXPECT_NE(0u, port);
    harness.server.Stop();
    for (const char* address : {"not-an-address", "300.1.1.1", "127.0.0.1:80"}) {
        uint32_t other = 0;
        EXPECT_FALSE(harness.server.Start(address, other, true, true)) << address;
        harness.server.Stop();
    }
}

TEST(HttpServerTest, BusyPortFallsBackToTheBackupPort) {
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor busy(context, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
    const uint32_t busyPort = busy.local_endpoint().port();
    const uint32_t backup = testsupport::freeLoopbackPort();

    HttpServerTestHarness harness(Hello);
    uint32_t port = busyPort;
    HttpServer::Settings settings = harness.server.GetSettings();
    settings.backupPort = backup;
    harness.server.UseSettings(settings);
    ASSERT_TRUE(harness.server.Start("127.0.0.1", port, true, true));
    EXPECT_EQ(backup, port);
    EXPECT_EQ(backup, harness.server.Port());
    harness.Start();  // runs the engine thread; the first Start already listens
    EXPECT_NE(std::string::npos, Get(backup).find("\r\n\r\nhello"));
    harness.Run([&] {
        harness.server.Stop();
        // Backup port 0: the second attempt takes any free port.
        settings.backupPort = 0;
        harness.server.UseSettings(settings);
        port = busyPort;
        EXPECT_TRUE(harness.server.Start("127.0.0.1", port, true, true));
        EXPECT_NE(busyPort, port);
        EXPECT_NE(0u, port);
        harness.server.Stop();
        // No fallback: one attempt only, and the failed one leaves nothing
        // open that would stand in the way of the next Start.
        port = busyPort;
        EXPECT_FALSE(harness.server.Start("127.0.0.1", port, false, true));
        port = 0;
        EXPECT_TRUE(harness.server.Start("127.0.0.1", port, false, true));
        harness.server.Stop();
    });
}

TEST(HttpServerTest, ClosesIdleConnectionsWhenTheNextClientArrives) {
    HttpServerTestHarness harness(Hello);
    ASSERT_TRUE(harness.StartWith([](HttpServer::Settings& settings) { settings.expireTime = 100000; }));
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket idle(context);
    idle.connect({boost::asio::ip::make_address_v4("127.0.0.1"), static_cast<uint16_t>(harness.port())});
    size_t count = 0;
    const auto connections = [&] {
        harness.Run([&] { count = harness.server.Connections().size(); });
        return count;
    };
    ASSERT_TRUE(Eventually([&] { return connections() == 1; })) << "the idle client was never accepted";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(1u, connections());  // nothing expires without a new client
    EXPECT_NE(std::string::npos, Get(harness.port()).find("hello"));
    std::array<char, 16> buffer;
    boost::system::error_code error;
    idle.read_some(boost::asio::buffer(buffer), error);
    EXPECT_EQ(boost::asio::error::eof, error);
}

TEST(HttpServerTest, WatchdogRestartsAfterASleepGap) {
    for (bool autoActive : {true, false}) {
        LogLines log;
        HttpServerTestHarness harness(Hello);
        ASSERT_TRUE(harness.StartWith([&](HttpServer::Settings& settings) { settings.autoActive = autoActive; }));
        harness.Run([&] { Edit(harness.server).lastTickTime -= 4000000; });
        // The tick that sees the gap records it and, in the same step,
        // restarts or not.
        int64_t lastSleep = 0;
        ASSERT_TRUE(Eventually([&] {
            harness.Run([&] { lastSleep = harness.server.LastSleepTime(); });
            return lastSleep != 0;
        }));
        EXPECT_EQ(autoActive, log.Contains("Keep service alive timeout"));
        EXPECT_EQ(harness.port(), harness.server.Port());
        EXPECT_NE(std::string::npos, Get(harness.port()).find("hello"));
    }
}

TEST(HttpServerTest, CheckAcceptorWaitsOutASleep) {
    HttpServerTestHarness harness(Hello);
    ASSERT_TRUE(harness.Start());
    harness.Run([&] {
        const int64_t now = core::common::GetUptimeMicroseconds();
        Edit(harness.server).lastTickTime = now;
        Edit(harness.server).lastSleepTime = now - 1000000;
        EXPECT_FALSE(harness.server.CheckAcceptor());
        Edit(harness.server).lastSleepTime = now - 4000000;
        EXPECT_TRUE(harness.server.CheckAcceptor());
    });
}

TEST(HttpServerTest, RetriesAcceptWhenOutOfFileHandles) {
    LogLines log;
    HttpServerTestHarness harness(Hello);
    ASSERT_TRUE(harness.Start());
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket client(context);
    client.open(boost::asio::ip::tcp::v4());

    rlimit original{};
    getrlimit(RLIMIT_NOFILE, &original);
    rlimit low = original;
    low.rlim_cur = 256;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &low));
    std::vector<int> fillers;
    for (int fd; (fd = dup(0)) >= 0;) fillers.push_back(fd);

    client.connect({boost::asio::ip::make_address_v4("127.0.0.1"), static_cast<uint16_t>(harness.port())});
    const bool logged = Eventually([&] { return log.Contains("waiting for a file handle to free"); });
    for (int fd : fillers) close(fd);
    setrlimit(RLIMIT_NOFILE, &original);
    ASSERT_TRUE(logged);

    boost::asio::write(client, boost::asio::buffer(std::string("GET / HTTP/1.1\r\n\r\n")));
    const std::string reply = supernodetest::ReadUntilClosed(client);
    EXPECT_NE(std::string::npos, reply.find("\r\n\r\nhello"));
    EXPECT_FALSE(harness.server.IsStopped());
}

}  // namespace

namespace {

using boost::asio::ip::tcp;

tcp::endpoint Loopback(uint32_t port) {
    return {boost::asio::ip::make_address_v4("127.0.0.1"), static_cast<uint16_t>(port)};
}

size_t CountLines(LogLines& log, const std::string& text);

TEST(HttpServerTest, ARestartRacingAnAcceptLeavesAWorkingListener) {
    HttpServerTestHarness harness(Hello);
    ASSERT_TRUE(harness.Start());
    boost::asio::io_context context;
    tcp::socket early(context);
    harness.Run([&] {
        // The kernel completes this connection while the engine thread is
        // busy here; the restart is queued beside its accept completion.
        early.connect(Loopback(harness.port()));
        boost::asio::post(harness.context, [&] { harness.server.Restart(); });
    });
    harness.Run([] {});
    uint32_t port = 0;
    harness.Run([&] { port = harness.server.Port(); });
    EXPECT_EQ(harness.port(), port);
    for (int i = 0; i < 3; ++i) EXPECT_NE(std::string::npos, Get(harness.port()).find("hello")) << i;
    // Accepted before the restart, the early client is served; still in the
    // old listener's queue, it was reset. Either way nothing hangs.
    boost::system::error_code error;
    boost::asio::write(early, boost::asio::buffer(std::string("GET / HTTP/1.1\r\n\r\n")), error);
    const std::string reply = error ? "" : supernodetest::ReadUntilClosed(early);
    EXPECT_TRUE(reply.empty() || reply.find("\r\n\r\nhello") != std::string::npos) << reply;
}

// A program the process starts must not inherit the listener: one that
// outlives a restart would keep the port from it, and clients that connect
// meanwhile would wait on its copy, where no one accepts.
TEST(HttpServerTest, ARestartTakesThePortBackWhileAProgramStartedBeforeRuns) {
    LogLines log;
    HttpServerTestHarness harness(Hello);
    ASSERT_TRUE(harness.Start());
    testsupport::ChildProcess program({"sleep", "20"});
    // Until it runs the program: between fork and exec every copy is there.
    const std::string comm = "/proc/" + std::to_string(program.pid()) + "/comm";
    ASSERT_TRUE(Eventually([&] { return testsupport::readFile(comm) == "sleep\n"; }));
    bool restarted = false;
    uint32_t port = 0;
    harness.Run([&] {
        restarted = harness.server.Restart();
        port = harness.server.Port();
    });
    EXPECT_TRUE(restarted) << log.Find("failed");
    EXPECT_EQ(harness.port(), port);
    EXPECT_NE(std::string::npos, Get(harness.port()).find("hello"));
}

TEST(HttpServerTest, RestartRequestsCoalesceAndKeepThePort) {
    LogLines log;
    HttpServerTestHarness harness(Hello);
    ASSERT_TRUE(harness.Start());
    harness.Run([&] {
        for (int i = 0; i < 1000; ++i) harness.server.RequestRestart();
    });
    harness.Run([] {});
    uint32_t port = 0;
    harness.Run([&] { port = harness.server.Port(); });
    EXPECT_EQ(harness.port(), port);
    EXPECT_EQ(1u, CountLines(log, "]Restarting at address"));
    EXPECT_NE(std::string::npos, Get(harness.port()).find("hello"));
}

TEST(HttpServerTest, SlowRequestsTimeOutWhileIdleClientsStay) {
    HttpServerTestHarness harness(Hello);
    ASSERT_TRUE(harness.StartWith([](HttpServer::Settings& settings) { settings.requestTimeout = 300000; }));
    boost::asio::io_context context;
    tcp::socket slow(context);
    tcp::socket idle(context);
    slow.connect(Loopback(harness.port()));
    idle.connect(Loopback(harness.port()));
    boost::asio::write(slow, boost::asio::buffer(std::string("GET / HTTP/1.1\r\nX-Slow: ")));
    EXPECT_EQ("", supernodetest::ReadUntilClosed(slow));
    size_t count = 0;
    harness.Run([&] { count = harness.server.Connections().size(); });
    EXPECT_EQ(1u, count);
    boost::asio::write(idle, boost::asio::buffer(std::string("GET / HTTP/1.1\r\n\r\n")));
    EXPECT_NE(std::string::npos, supernodetest::ReadUntilClosed(idle).find("hello"));
}

TEST(HttpServerTest, ConnectionCapClosesTheOldestIdleConnectionFirst) {
    // "/hold" is taken and never answered: such a connection is busy.
    HttpServerTestHarness harness([](HttpConnection* c) {
        return c->GetRequest().path == "/hold" ? true : c->SendResponse(200, "OK", "", "hello");
    });
    ASSERT_TRUE(harness.Start([](HttpServer& server) { Edit(server).guard.maxConnections = 3; }));
    boost::asio::io_context context;
    std::vector<std::unique_ptr<tcp::socket>> sockets;
    size_t holds = 0;
    // Waits until the server holds min(clients, 3) connections and has seen
    // every "/hold" request.
    auto open = [&](bool hold) {
        sockets.push_back(std::make_unique<tcp::socket>(context));
        sockets.back()->connect(Loopback(harness.port()));
        if (hold) {
            ++holds;
            boost::asio::write(*sockets.back(), boost::asio::buffer(std::string("GET /hold HTTP/1.1\r\n\r\n")));
        }
        const size_t expected = std::min<size_t>(sockets.size(), 3);
        return Eventually([&] {
            size_t count = 0;
            size_t seen = 0;
            harness.Run([&] {
                count = harness.server.Connections().size();
                seen = std::count(harness.urls.begin(), harness.urls.end(), "/hold");
            });
            return count == expected && seen == holds;
        });
    };
    auto closedByServer = [](tcp::socket& socket) {
        std::array<char, 16> buffer;
        boost::system::error_code error;
        socket.read_some(boost::asio::buffer(buffer), error);
        return error == boost::asio::error::eof || error == boost::asio::error::connection_reset;
    };
    ASSERT_TRUE(open(true));
    ASSERT_TRUE(open(false));  // idle, the oldest one
    ASSERT_TRUE(open(false));  // idle
    EXPECT_NE(std::string::npos, Get(harness.port()).find("hello"));
    EXPECT_TRUE(closedByServer(*sockets[1]));

    // Busy connections stay; the last idle one goes, then newcomers are
    // turned away.
    ASSERT_TRUE(open(true));
    ASSERT_TRUE(open(true));
    EXPECT_TRUE(closedByServer(*sockets[2]));
    EXPECT_EQ("", Get(harness.port()));
    size_t count = 0;
    harness.Run([&] { count = harness.server.Connections().size(); });
    EXPECT_EQ(3u, count);
}

// Sockets of finished connections are used again for later clients: each
// client, in waves larger than the spare sockets kept, is answered on its
// own connection and named by its own address.
TEST(HttpServerTest, ReusedSocketsServeAndNameEachNewClient) {
    HttpServerTestHarness harness([](HttpConnection* c) { return c->SendResponse(200, "OK", "", c->ClientAddress()); });
    ASSERT_TRUE(harness.Start());
    boost::asio::io_context context;
    for (int wave = 0; wave < 2; ++wave) {
        std::vector<std::unique_ptr<tcp::socket>> clients;
        for (size_t i = 0; i < core::supernode::HttpConnectionIoPool::kMaxSpare + 8; ++i) {
            clients.push_back(std::make_unique<tcp::socket>(context));
            clients.back()->connect(Loopback(harness.port()));
            boost::asio::write(*clients.back(), boost::asio::buffer(std::string("GET / HTTP/1.1\r\n\r\n")));
        }
        for (auto& client : clients) {
            const tcp::endpoint local = client->local_endpoint();
            const std::string name = local.address().to_string() + ":" + std::to_string(local.port());
            const std::string reply = supernodetest::ReadUntilClosed(*client);
            EXPECT_EQ(0u, reply.rfind("HTTP/1.1 200 OK\r\n", 0)) << wave;
            EXPECT_EQ(name, reply.substr(reply.find("\r\n\r\n") + 4)) << wave;
        }
    }
}

size_t CountLines(LogLines& log, const std::string& text) {
    size_t count = 0;
    log.ForEach([&](const std::string& line) { count += line.find(text) != std::string::npos; });
    return count;
}

}  // namespace

namespace {

// Clients that queued up while the engine was busy, more than one turn
// accepts, are each answered on their own connection and named by their
// own address.
TEST(HttpServerTest, ClientsQueuedWhileTheEngineWasBusyAreEachAnswered) {
    HttpServerTestHarness harness([](HttpConnection* c) { return c->SendResponse(200, "OK", "", c->ClientAddress()); });
    ASSERT_TRUE(harness.Start());
    boost::asio::io_context context;
    std::vector<std::unique_ptr<tcp::socket>> clients;
    static_assert(HttpServer::kAcceptsPerTurn + 8 < HttpServer::kListenBacklog);
    harness.Run([&] {
        for (int i = 0; i < HttpServer::kAcceptsPerTurn + 8; ++i) {
            clients.push_back(std::make_unique<tcp::socket>(context));
            clients.back()->connect(Loopback(harness.port()));
            boost::asio::write(*clients.back(), boost::asio::buffer(std::string("GET / HTTP/1.1\r\n\r\n")));
        }
    });
    for (auto& client : clients) {
        const tcp::endpoint local = client->local_endpoint();
        const std::string reply = supernodetest::ReadUntilClosed(*client);
        EXPECT_EQ(local.address().to_string() + ":" + std::to_string(local.port()),
                  reply.substr(reply.find("\r\n\r\n") + 4));
    }
}

}  // namespace

namespace {

using boost::asio::ip::tcp;

// True when the server closed the socket; false while it stays open (no
// bytes come from this server without a request answered).
bool ClosedByServer(tcp::socket& socket) {
    socket.non_blocking(true);
    std::array<char, 16> buffer;
    boost::system::error_code error;
    socket.read_some(boost::asio::buffer(buffer), error);
    socket.non_blocking(false);
    return error == boost::asio::error::eof || error == boost::asio::error::connection_reset;
}

std::unique_ptr<tcp::socket> Client(boost::asio::io_context& context, uint32_t port, const std::string& bytes) {
    auto socket = std::make_unique<tcp::socket>(context);
    socket->connect({boost::asio::ip::make_address_v4("127.0.0.1"), static_cast<uint16_t>(port)});
    boost::asio::write(*socket, boost::asio::buffer(bytes));
    return socket;
}

// Requests being read share one byte budget: a client that takes it up
// closes the requests that began first, never the one whose bytes came
// last, and what all hold stays within it.
TEST(HttpServerTest, UnfinishedRequestsShareOneBudget) {
    constexpr int64_t kBudget = 1048576;
    HttpServerTestHarness harness(Hello);
    ASSERT_TRUE(harness.StartWith([&](HttpServer::Settings& settings) { settings.unfinishedBudget = kBudget; }));
    boost::asio::io_context context;
    const std::string request = "POST /x HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n" + std::string(300000, 'b');
    std::vector<std::unique_ptr<tcp::socket>> clients;
    int64_t held = 0;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(Client(context, harness.port(), request));
        // Until the server took in this client's bytes.
        ASSERT_TRUE(Eventually([&] {
            bool taken = false;
            harness.Run([&] {
                held = harness.server.UnfinishedBytes();
                for (const auto& connection : harness.server.Connections()) {
                    const tcp::endpoint local = clients.back()->local_endpoint();
                    const bool mine =
                        connection->ClientAddress() == local.address().to_string() + ":" + std::to_string(local.port());
                    taken = taken || (mine && connection->IsReadingRequest() && connection->HoldsUnfinishedBytes());
                }
            });
            return taken && held >= 300000;
        }));
        EXPECT_LE(held, kBudget) << i;
    }
    EXPECT_TRUE(Eventually([&] { return ClosedByServer(*clients[0]); }));
    EXPECT_FALSE(ClosedByServer(*clients[3]));
    // Whoever left gave back what it held.
    clients.clear();
    EXPECT_TRUE(Eventually([&] {
        harness.Run([&] { held = harness.server.UnfinishedBytes(); });
        return held == 0;
    }));
}

// A listener full of clients that never finish their request still takes
// a new client: the request that began first makes room.
TEST(HttpServerTest, AFullListenerClosesTheOldestUnfinishedRequestForANewClient) {
    HttpServerTestHarness harness(Hello);
    ASSERT_TRUE(harness.Start([](HttpServer& server) { Edit(server).guard.maxConnections = 3; }));
    boost::asio::io_context context;
    std::vector<std::unique_ptr<tcp::socket>> slow;
    for (int i = 0; i < 3; ++i) {
        slow.push_back(Client(context, harness.port(), "GET / HTTP/1.1\r\nX-Slow: "));
        ASSERT_TRUE(Eventually([&] {
            size_t reading = 0;
            harness.Run([&] {
                for (const auto& connection : harness.server.Connections()) reading += connection->IsReadingRequest();
            });
            return reading == slow.size();
        }));
    }
    EXPECT_NE(std::string::npos, Get(harness.port()).find("\r\n\r\nhello"));
    EXPECT_TRUE(ClosedByServer(*slow[0]));
    EXPECT_FALSE(ClosedByServer(*slow[2]));
}

}  // namespace
