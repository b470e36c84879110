#include "engine/core/supernode/ListenSocket.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/supernode/HttpServer.h"
#include "engine/core/supernode/WebSocketConnectionListener.h"
#include "engine/core/supernode/WebSocketServer.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/engine/core/supernode/HttpServerTestHarness.h"
#include "tests/support/EngineLoop.h"
#include "tests/support/FreePort.h"

namespace {

using core::supernode::HttpServer;
using core::supernode::WebSocketServer;

class NoWebSocketClients : public core::supernode::WebSocketConnectionListener {
public:
    bool OnOpen(core::supernode::WebSocketConnection*) override { return false; }
    void OnClose(core::supernode::WebSocketConnection*) override {}
    void OnMessage(core::supernode::WebSocketConnection*, const char*, size_t) override {}
};

// The lines a server logged about opening its listener.
std::vector<std::string> ListenLines(supernodetest::EngineLogLines& log) {
    std::vector<std::string> lines;
    log.ForEach([&](const std::string& line) {
        if (line.find(" tcp ") != std::string::npos || line.find("]Listen at") != std::string::npos) {
            lines.push_back(line);
        }
    });
    return lines;
}

// Each expected line is the text after the scope and the server's name; the
// line must be the server's own, "<scope>(<line>)::[<name>]<text>", with
// the system's error number and text in a failure.
void ExpectLines(const std::vector<std::string>& lines, const std::string& scope, const std::string& name,
                 const std::vector<std::string>& texts) {
    ASSERT_EQ(texts.size(), lines.size()) << testing::PrintToString(lines);
    for (size_t i = 0; i < texts.size(); ++i) {
        const bool failure = texts[i].find(" failed") != std::string::npos;
        const std::string pattern = "core::supernode::" + scope + "\\([0-9]+\\)::\\[" + name + "\\]" +
                                    std::regex_replace(texts[i], std::regex("[.()\\[\\]]"), "\\$&") +
                                    (failure ? " \\([0-9]+:[^()]+\\)" : "");
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(pattern))) << lines[i] << "\n  against " << pattern;
    }
}

// An address of a documentation network that no interface here has: every
// bind to it fails, and nothing is ever sent to it.
constexpr const char* kUnboundAddress = "192.0.2.1";

bool NonLocalBindAllowed() {
    std::ifstream setting("/proc/sys/net/ipv4/ip_nonlocal_bind");
    int allowed = 0;
    setting >> allowed;
    return allowed != 0;
}

// Each failed step of opening a listener is logged in the server's own
// words under its own scope; a backup port that is not 0 fails quietly
// before the system-chosen port is tried.
TEST(ListenSocketTest, EachServerLogsItsOwnLines) {
    if (NonLocalBindAllowed()) GTEST_SKIP() << "binds to any address succeed here";
    const uint32_t wanted = 6188;
    const std::string at = std::string(" at address ") + kUnboundAddress + ":";
    const struct {
        bool allowFallback;
        uint32_t backupPort;
        std::vector<std::string> texts;
    } httpCases[] = {
        {true, 0, {"Bind tcp port" + at + "6188 failed", "Bind backup tcp random port" + at + "0 failed"}},
        {true, 6189, {"Bind tcp port" + at + "6188 failed", "Bind final tcp random port" + at + "0 failed"}},
        {false, 6189, {"Bind tcp port" + at + "6188 failed"}},
    };
    for (const auto& c : httpCases) {
        supernodetest::EngineLogLines log;
        supernodetest::HttpServerTestHarness harness([](core::supernode::HttpConnection*) { return false; });
        HttpServer::Settings settings = harness.server.GetSettings();
        settings.backupPort = c.backupPort;
        harness.server.UseSettings(settings);
        uint32_t port = wanted;
        EXPECT_FALSE(harness.server.Start(kUnboundAddress, port, c.allowFallback, true));
        harness.server.Stop();
        SCOPED_TRACE(c.backupPort);
        ExpectLines(ListenLines(log), "HttpServer", "HLS", c.texts);
    }
    testsupport::EngineLoop loop;
    NoWebSocketClients listener;
    for (const bool allowFallback : {true, false}) {
        supernodetest::EngineLogLines log;
        WebSocketServer server("share", loop.context(), listener);
        uint32_t port = wanted;
        EXPECT_FALSE(server.Start(kUnboundAddress, port, allowFallback, true));
        std::vector<std::string> texts = {"Bind tcp port" + at + "6188 failed"};
        if (allowFallback) texts.push_back("Bind tcp random port" + at + "0 failed");
        ExpectLines(ListenLines(log), "WebSocketServer", "share", texts);
    }
}

// A listener that opens logs so; a second Start on an open one fails with
// the open-failure line, under each server's own scope.
TEST(ListenSocketTest, ListeningAndAnOpenListenerAreLoggedByTheServer) {
    {
        supernodetest::EngineLogLines log;
        supernodetest::HttpServerTestHarness harness([](core::supernode::HttpConnection*) { return false; });
        uint32_t port = 0;
        ASSERT_TRUE(harness.server.Start("127.0.0.1", port, false, true));
        uint32_t again = port;
        EXPECT_FALSE(harness.server.Start("127.0.0.1", again, false, true));
        harness.server.Stop();
        const std::string address = "127.0.0.1:" + std::to_string(port);
        ExpectLines(
            ListenLines(log), "HttpServer", "HLS",
            {"Listen at address " + address + " successfully", "Open tcp port at address " + address + " failed"});
    }
    testsupport::EngineLoop loop;
    NoWebSocketClients listener;
    supernodetest::EngineLogLines log;
    WebSocketServer server("share", loop.context(), listener);
    uint32_t port = 0;
    ASSERT_TRUE(server.Start("127.0.0.1", port, false, true));
    uint32_t again = port;
    EXPECT_FALSE(server.Start("127.0.0.1", again, false, true));
    const std::string address = "127.0.0.1:" + std::to_string(port);
    ExpectLines(ListenLines(log), "WebSocketServer", "share",
                {"Listen at address " + address + " successfully", "Open tcp port at address " + address + " failed"});
}

}  // namespace
