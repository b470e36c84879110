#include "engine/core/common/SteadyTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace core::common {
namespace {

using std::chrono::milliseconds;

// An owner in the usual shape: it holds its timer and counts the calls.
class Owner : public std::enable_shared_from_this<Owner> {
public:
    explicit Owner(boost::asio::io_context& io) : timer(io) {}
    void OnTimer() { ++fired; }
    SteadyTimer timer;
    int fired = 0;
};

class SteadyTimerTest : public ::testing::Test {
protected:
    // Runs until no wait is left; bounded so a stuck wait fails instead of hanging.
    void RunAll() {
        io.restart();
        io.run_for(std::chrono::seconds(10));
    }
    boost::asio::io_context io;
};

TEST_F(SteadyTimerTest, CallsALiveOwnerOnceTheWaitRunsOut) {
    auto owner = std::make_shared<Owner>(io);
    owner->timer.ArmFor(*owner, milliseconds(1), &Owner::OnTimer);
    RunAll();
    EXPECT_EQ(1, owner->fired);
}

// The wait holds its owner weakly: dropping the last reference frees the
// owner at once, and the wait that ends later calls nothing.
TEST_F(SteadyTimerTest, APendingWaitNeverKeepsADroppedOwnerAlive) {
    auto owner = std::make_shared<Owner>(io);
    bool called = false;
    owner->timer.ArmFor(*owner, milliseconds(1), [&called](Owner&) { called = true; });
    std::weak_ptr<Owner> watch = owner;
    owner.reset();
    EXPECT_TRUE(watch.expired());
    RunAll();
    EXPECT_FALSE(called);
}

TEST_F(SteadyTimerTest, ACancelledOrReArmedWaitDoesNotCall) {
    auto owner = std::make_shared<Owner>(io);
    owner->timer.ArmFor(*owner, std::chrono::hours(1), &Owner::OnTimer);
    owner->timer.Cancel();
    RunAll();
    EXPECT_EQ(0, owner->fired);

    int late = 0;
    owner->timer.ArmFor(*owner, std::chrono::hours(1), [&late](Owner&) { ++late; });
    owner->timer.ArmFor(*owner, milliseconds(1), &Owner::OnTimer);
    RunAll();
    EXPECT_EQ(0, late);
    EXPECT_EQ(1, owner->fired);
}

// An owner not held by a shared pointer hands out a non-owning token: the
// wait calls while the token lives and nothing once it is gone.
TEST_F(SteadyTimerTest, ATokenOwnedWaitCallsOnlyWhileTheTokenLives) {
    for (const bool tokenDropped : {false, true}) {
        SCOPED_TRACE(tokenDropped ? "token dropped" : "token alive");
        Owner owner(io);
        auto token = std::shared_ptr<Owner>(&owner, [](Owner*) {});
        owner.timer.ArmFor(std::weak_ptr<Owner>(token), milliseconds(1), &Owner::OnTimer);
        int untyped = 0;
        SteadyTimer other(io);
        other.ArmFor(std::weak_ptr<const void>(token), milliseconds(1), [&untyped] { ++untyped; });
        if (tokenDropped) token.reset();
        RunAll();
        EXPECT_EQ(tokenDropped ? 0 : 1, owner.fired);
        EXPECT_EQ(tokenDropped ? 0 : 1, untyped);
    }
}

// Waits that run out before the loop turns are queued together as
// successes, past Asio's cancel: a wait cancelled or armed again by an
// earlier one of the same turn must still not call.
TEST_F(SteadyTimerTest, AWaitStoppedByAnotherOfTheSameTurnDoesNotCall) {
    for (const bool rearm : {false, true}) {
        SCOPED_TRACE(rearm ? "armed again" : "cancelled");
        auto owner = std::make_shared<Owner>(io);
        SteadyTimer first(io);
        first.ArmFor(*owner, milliseconds(0), [rearm](Owner& o) {
            if (rearm) {
                o.timer.ArmFor(o, std::chrono::hours(1), &Owner::OnTimer);
            } else {
                o.timer.Cancel();
            }
        });
        int late = 0;
        owner->timer.ArmFor(*owner, milliseconds(1), [&late](Owner&) { ++late; });
        std::this_thread::sleep_for(milliseconds(20));  // both run out before the loop turns
        io.restart();
        io.poll();
        EXPECT_EQ(0, late);
        EXPECT_EQ(0, owner->fired);
        owner->timer.Cancel();
    }
}

}  // namespace
}  // namespace core::common
