#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/Timer.h"

using foundation::Clock;
using foundation::RunLoop;
using foundation::Timer;

namespace {

class TimerTest : public testing::Test {
protected:
    void SetUp() override {
        Clock::useVirtual();
        RunLoop::main().resetForTesting();
    }
    void TearDown() override {
        RunLoop::main().resetForTesting();
        Clock::useReal();
    }
};

}  // namespace

TEST_F(TimerTest, OneShotFiresOnceThenIsInvalidAndReleased) {
    int fired = 0;
    std::weak_ptr<Timer> weak;
    {
        auto timer = Timer::scheduled(2.0, false, [&](Timer& t) {
            ++fired;
            EXPECT_FALSE(t.isValid());
        });
        weak = timer;
        EXPECT_NEAR(timer->fireDate(), Clock::wallSeconds() + 2.0, 1e-6);
    }
    ASSERT_FALSE(weak.expired()) << "the run loop keeps a scheduled timer alive";
    RunLoop::main().advance(1.9);
    EXPECT_EQ(fired, 0);
    RunLoop::main().advance(0.2);
    EXPECT_EQ(fired, 1);
    RunLoop::main().advance(10);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(weak.expired());
}

TEST_F(TimerTest, RepeatingTimerKeepsFiringUntilInvalidatedFromItsAction) {
    std::vector<double> times;
    double start = Clock::nowSeconds();
    auto timer = Timer::scheduled(
        0.5, true,
        [&](Timer& t) {
            times.push_back(Clock::nowSeconds() - start);
            if (times.size() == 3) t.invalidate();
        },
        std::string("info"));
    EXPECT_EQ(*std::any_cast<std::string>(&timer->userInfo()), "info");
    RunLoop::main().advance(5);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_NEAR(times[0], 0.5, 1e-6);
    EXPECT_NEAR(times[2], 1.5, 1e-6);
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(timer->fireDate(), 0);
}

TEST_F(TimerTest, FireRunsNowAndMovingTheFireDateDelaysTheNextFire) {
    int fired = 0;
    auto repeating = Timer::scheduled(10, true, [&](Timer&) { ++fired; });
    repeating->fire();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(repeating->isValid());
    repeating->setFireDate(Clock::wallSeconds() + 30);
    RunLoop::main().advance(29);
    EXPECT_EQ(fired, 1);
    RunLoop::main().advance(1);
    EXPECT_EQ(fired, 2);
    repeating->invalidate();

    auto oneShot = Timer::create(1, false, [&](Timer&) { ++fired; });
    oneShot->fire();
    EXPECT_FALSE(oneShot->isValid());
    oneShot->schedule();  // an invalid timer is never scheduled again
    RunLoop::main().advance(5);
    EXPECT_EQ(fired, 3);
}
