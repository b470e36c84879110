#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/json/Value.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/logic/base/Manager.h"
#include "tests/engine/entrance/EntranceTestSupport.h"
#include "tests/support/EngineLoop.h"
#include "tests/support/TestSupport.h"

namespace {

using core::entrance::HlsServer;

class HlsServerTest : public ::testing::Test {
protected:
    entrancetest::EngineSingletons singletons_;
    testsupport::EngineLoop io_;
    std::shared_ptr<HlsServer> server_ = std::make_shared<HlsServer>(0, io_, nullptr);
};

TEST_F(HlsServerTest, ChannelCapacityIsClampedToOneToTen) {
    const std::pair<const char*, uint32_t> cases[] = {{"0", 1}, {"25", 10}, {"-3", 1}, {"4", 4}, {"10", 10}};
    for (const auto& [text, expected] : cases) {
        json::Value config(json::objectValue);
        config["logic.channel.channelCapacity"] = text;
        server_->Configure(config);
        EXPECT_EQ(server_->GetManager().channelCapacity, expected) << text;
    }
}

TEST_F(HlsServerTest, AbsentKeysChangeNothing) {
    server_->Configure(json::Value(json::objectValue));
    EXPECT_EQ(server_->GetManager().channelCapacity, 3u);
    EXPECT_FALSE(server_->GetManager().defaultMultiMode);
    EXPECT_FALSE(server_->autoActive);
    json::Value config(json::objectValue);
    config["logic.channel.defaultMultiMode"] = "1";
    config["core.entrance.hlsServer.autoActive"] = "1";
    server_->Configure(config);
    EXPECT_TRUE(server_->GetManager().defaultMultiMode);
    EXPECT_TRUE(server_->autoActive);
}

TEST_F(HlsServerTest, StartPublishesTheBoundPortAndListensOnLoopback) {
    uint32_t port = 0;
    ASSERT_TRUE(server_->StartService("", port, false));
    EXPECT_GT(port, 0u);
    EXPECT_EQ(core::supernode::Enviroment::Instance()->HlsServerPort(), port);
    EXPECT_EQ(server_->Address(), "127.0.0.1");
    server_->Shutdown();
}

TEST_F(HlsServerTest, BusyPortFallsBackToAnotherPort) {
    entrancetest::BusyPort busy;
    uint32_t port = busy.port();
    ASSERT_TRUE(server_->StartService("127.0.0.1", port, true));
    EXPECT_NE(port, busy.port());
    EXPECT_GT(port, 0u);
    server_->Shutdown();
}

TEST_F(HlsServerTest, NetworkTypeGoesToTheEnvironment) {
    server_->OnNetworkTypeChanged(3);
    EXPECT_EQ(core::supernode::Enviroment::Instance()->NetworkType(), 3);
    server_->OnNetworkTypeChanged(2);
    EXPECT_TRUE(core::supernode::Enviroment::Instance()->IsMobileNetwork());
}

TEST_F(HlsServerTest, ActivateRestartsAListenerThatStoppedAccepting) {
    uint32_t port = 0;
    ASSERT_TRUE(server_->StartService("127.0.0.1", port, false));
    EXPECT_EQ(server_->Activate(), 0) << "a healthy listener is left alone";
    server_->Stop();
    EXPECT_EQ(server_->Activate(), 1);
    io_.poll();
    EXPECT_FALSE(server_->IsStopped());
    EXPECT_EQ(server_->Port(), port);
    std::string output;
    std::thread engine([this] {
        for (int i = 0; i < 200 && !io_.stopped(); ++i) io_.runFor(std::chrono::milliseconds(10));
    });
    testsupport::runCommand(
        "curl -s --max-time 2 -o /dev/null -w '%{http_code}' http://127.0.0.1:" + std::to_string(port) + "/nothing",
        &output);
    io_.stop();
    engine.join();
    EXPECT_EQ(output, "404");
    server_->Shutdown();
}

TEST_F(HlsServerTest, ActivateAfterShutdownIsRefused) {
    server_->Shutdown();
    EXPECT_EQ(server_->Activate(), -1);
}

}  // namespace
