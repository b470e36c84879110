#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/json/Reader.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/entrance/HlsServer.h"
#include "tests/engine/core/supernode/EnviromentTestAccess.h"
#include "tests/engine/core/supernode/WebSocketPythonPeer.h"
#include "tests/engine/entrance/EntranceTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using core::entrance::HlsServer;
using core::supernode::Enviroment;
using entrancetest::RunningServer;

// "/support/open" waits for the remote-support session and answers with its
// state; the log host is a python3-websockets stand-in on loopback.
TEST(SupportRoutesTest, OpenAnswersOnceTheLogHostDecided) {
    struct Case {
        const char* mode;
        int errorCode;
        const char* serviceNumber;
    };
    const Case cases[] = {
        {"session", 0, "0000012345"},
        {"redirect", 4, ""},
        {"close", 12, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        supernodetest::WebSocketPythonPeer host(
            testsupport::sourceDir() / "tests/engine/tools/collector/support_server.py",
            std::vector<std::string>{c.mode});
        const int hostPort = host.WaitForPort();
        ASSERT_GT(hostPort, 0);
        entrancetest::EngineSingletons singletons;
        Edit(*Enviroment::Instance()).settings.rootDomain = "support.test";
        Edit(*Enviroment::Instance()).settings.hostSets["support.test"][Enviroment::kLogHost] =
            "127.0.0.1:" + std::to_string(hostPort);
        RunningServer running([](boost::asio::io_context& io) { return std::make_shared<HlsServer>(0, io, nullptr); });

        std::string body;
        ASSERT_EQ(
            testsupport::runCommand(
                "curl -s --max-time 20 '" + running.url("/support/open?contact=138&remarks=no%20picture") + "'", &body),
            0);
        json::Value state;
        ASSERT_TRUE(json::Reader().parse(body, state)) << body;
        EXPECT_EQ(state["errorCode"].asInt(), c.errorCode) << body;
        EXPECT_EQ(state["serviceNumber"].asString(), c.serviceNumber) << body;
        if (c.errorCode != 0) continue;
        EXPECT_EQ(entrancetest::CurlStatusAndBody("'" + running.url("/support/stop") + "'"), "{\"errorCode\":0} 200\n");
        std::string after;
        testsupport::runCommand("curl -s '" + running.url("/support/state") + "'", &after);
        ASSERT_TRUE(json::Reader().parse(after, state)) << after;
        EXPECT_EQ(state["errorCode"].asInt(), 14) << "stopped";
    }
}

}  // namespace
