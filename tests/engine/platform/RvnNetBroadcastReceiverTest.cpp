// The network receiver against a recording local server, with the engine
// started so the network type entry has somewhere to go.
#include "engine/platform/RvnNetBroadcastReceiver.h"

#include <gtest/gtest.h>

#include "engine/platform/RvnEntry.h"
#include "engine/platform/RvnService.h"
#include "engine/platform/RvnUrl.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

namespace {

using net::NetworkStatus;
using net::Reachability;

class RvnNetBroadcastReceiverTest : public ::testing::Test {
protected:
    RvnNetBroadcastReceiverTest() {
        Reachability::setSimulatedStatus(NetworkStatus::ReachableViaWWAN);
        const std::string startup = "log_type=0&port=0&data_dir=" + (dir_ / "rvn").string();
        engineStarted_ = rvn_start_service(startup.c_str(), "com.example.app") == 2;
    }
    ~RvnNetBroadcastReceiverTest() override {
        rvn_stop_service();
        Reachability::setSimulatedStatus(std::nullopt);
    }

    RvnPortSource serverPort() {
        return [this] { return server_.port(); };
    }
    // The engine's current type, read back through the entry that swaps it.
    static int engineType() {
        const int type = rvn_set_network_type(-1);
        rvn_set_network_type(type);
        return type;
    }
    bool waitForRequests(size_t count) {
        return testsupport::runMainUntil([&] { return server_.requests().size() >= count; }, 30);
    }

    testsupport::TempDir dir_;
    bool engineStarted_ = false;
    int status_ = 200;
    nettest::LoopbackHttpServer server_{[this](const nettest::LoopbackHttpServer::Request&) {
        return nettest::LoopbackHttpServer::Reply{status_, "text/plain", "ok"};
    }};
};

struct StatusCase {
    NetworkStatus status;
    int engineType;
};

TEST_F(RvnNetBroadcastReceiverTest, ReachabilityChangesReachTheEngineAndTheControlRoute) {
    ASSERT_TRUE(engineStarted_);
    RvnNetBroadcastReceiver receiver(serverPort());
    const StatusCase cases[] = {
        {NetworkStatus::ReachableViaWiFi, 3}, {NetworkStatus::NotReachable, 0}, {NetworkStatus::ReachableViaWWAN, 2}};
    size_t expected = 0;
    for (const StatusCase& c : cases) {
        Reachability::setSimulatedStatus(c.status);
        ASSERT_TRUE(waitForRequests(++expected)) << static_cast<int>(c.status);
        EXPECT_EQ(server_.requests().back().target,
                  "/control/params?enviroment.networkType=" + std::to_string(c.engineType));
        EXPECT_EQ(engineType(), c.engineType);
    }
}

TEST_F(RvnNetBroadcastReceiverTest, MapsUnknownStatusesToNoNetwork) {
    EXPECT_EQ(RvnNetBroadcastReceiver::engineNetworkType(5), 0);
    EXPECT_EQ(RvnNetBroadcastReceiver::engineNetworkType(-1), 0);
}

TEST_F(RvnNetBroadcastReceiverTest, OnlyAnOkAnswerGivesData) {
    RvnNetBroadcastReceiver receiver(serverPort());
    EXPECT_EQ(receiver.getDataFrom(server_.url("/control/x")), "ok");
    status_ = 501;
    EXPECT_EQ(receiver.getDataFrom(server_.url("/control/x")), std::nullopt);
}

TEST_F(RvnNetBroadcastReceiverTest, StoppedReceiverSendsNothing) {
    RvnNetBroadcastReceiver receiver(serverPort());
    receiver.stop();
    Reachability::setSimulatedStatus(NetworkStatus::ReachableViaWiFi);
    foundation::RunLoop::main().runFor(0.3);
    receiver.applyServiceParams("params?enviroment.networkType=3");
    receiver.stop();
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(RvnNetBroadcastReceiverTest, WrapperStartsAReceiverAndStopReleasesIt) {
    rvn_stop_service();
    RvnService service("log_type=0&port=0&data_dir=" + (dir_ / "svc").string());
    ASSERT_TRUE(service.ready());
    rvn_set_network_type(1);  // ethernet: no reachability status maps to it
    Reachability::setSimulatedStatus(NetworkStatus::ReachableViaWiFi);
    ASSERT_TRUE(testsupport::runMainUntil([] { return engineType() == 3; }, 30));
    service.stop();
    Reachability::setSimulatedStatus(NetworkStatus::NotReachable);
    foundation::RunLoop::main().runFor(0.3);
    // The engine is gone and nothing else was told.
    EXPECT_EQ(rvn_set_network_type(0), -1);
}

TEST(RvnUrlDeviceParamsTest, CarryTheDeviceFactsInBase64) {
    foundation::Device::Facts facts;
    facts.model = "iPad";
    facts.systemName = "iOS";
    facts.systemVersion = "9.3";
    foundation::Device::setCurrentForTesting(facts);
    auto decoded = [](const std::string& text) {
        auto bytes = foundation::Base64::decode(text);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<not base64>");
    };
    EXPECT_EQ(decoded(RvnUrl::getDeviceParams()), "product=iOS&platform=iPad&version=9.3");
    EXPECT_EQ(decoded(RvnUrl::getDeviceParams1()), "model=iPad&version=9.3&mac=02:00:00:00:00:00");
    foundation::Device::resetForTesting();
}

}  // namespace
