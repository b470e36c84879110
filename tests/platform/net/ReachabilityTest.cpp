#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "tests/support/TestSupport.h"

using namespace net;

namespace {

class ReachabilityTest : public testing::Test {
protected:
    void TearDown() override { Reachability::setSimulatedStatus(std::nullopt); }
};

}  // namespace

TEST_F(ReachabilityTest, SimulatedChangesNotifyOnTheMainLoopWithTheMonitorAsObject) {
    auto monitor = Reachability::reachabilityWithHostName("www.example.invalid");
    auto other = Reachability::reachabilityForInternetConnection();
    Reachability::setSimulatedStatus(NetworkStatus::ReachableViaWiFi);
    ASSERT_TRUE(monitor->startNotifier());
    EXPECT_FALSE(monitor->startNotifier());

    std::vector<const void*> senders;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        kReachabilityChangedNotification, nullptr,
        [&](const foundation::Notification& note) { senders.push_back(note.object); });
    std::vector<NetworkStatus> seen;
    monitor->setStatusChangedHandler([&](Reachability&, NetworkStatus status) { seen.push_back(status); });

    Reachability::setSimulatedStatus(NetworkStatus::NotReachable);
    EXPECT_TRUE(seen.empty());  // delivered later, on the loop
    testsupport::runMainUntil([&] { return seen.size() == 1; }, 2);
    Reachability::setSimulatedStatus(NetworkStatus::NotReachable);  // no change: nothing
    Reachability::setSimulatedStatus(NetworkStatus::ReachableViaWWAN);
    testsupport::runMainUntil([&] { return seen.size() == 2; }, 2);
    foundation::RunLoop::main().runFor(0.1);

    EXPECT_EQ(seen, (std::vector<NetworkStatus>{NetworkStatus::NotReachable, NetworkStatus::ReachableViaWWAN}));
    EXPECT_EQ(senders, (std::vector<const void*>{monitor.get(), monitor.get()}));  // the unstarted one is silent
    EXPECT_EQ(monitor->currentReachabilityStatus(), NetworkStatus::ReachableViaWWAN);
    EXPECT_EQ(other->currentReachabilityStatus(), NetworkStatus::ReachableViaWWAN);
    EXPECT_EQ(static_cast<int>(NetworkStatus::ReachableViaWiFi), 2);

    monitor->stopNotifier();
    Reachability::setSimulatedStatus(NetworkStatus::NotReachable);
    foundation::RunLoop::main().runFor(0.1);
    EXPECT_EQ(seen.size(), 2u);
    foundation::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(ReachabilityTest, LoopbackHostsAreReachableAndOthersFollowTheInterfaces) {
    for (const char* host : {"127.0.0.1", "localhost", "::1"}) {
        EXPECT_EQ(Reachability::reachabilityWithHostName(host)->currentReachabilityStatus(),
                  NetworkStatus::ReachableViaWiFi)
            << host;
    }
    // The probe agrees with the kernel's own list of interfaces that are up.
    std::string listing;
    ASSERT_EQ(testsupport::runCommand("ip -o addr show up 2>/dev/null | grep -v ' lo ' | wc -l", &listing), 0);
    bool anyUp = std::stoi(listing) > 0;
    EXPECT_EQ(Reachability::reachabilityWithHostName("service.example")->currentReachabilityStatus(),
              anyUp ? NetworkStatus::ReachableViaWiFi : NetworkStatus::NotReachable);
}
