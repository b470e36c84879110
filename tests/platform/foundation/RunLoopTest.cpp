#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"

using foundation::Clock;
using foundation::PerformKey;
using foundation::RunLoop;

namespace {

class VirtualLoop : public testing::Test {
protected:
    void SetUp() override {
        Clock::useVirtual();
        loop.resetForTesting();
    }
    void TearDown() override {
        loop.resetForTesting();
        Clock::useReal();
    }
    RunLoop& loop = RunLoop::main();
};

}  // namespace

TEST_F(VirtualLoop, TimersFireInDueOrderAsTimeAdvances) {
    std::vector<std::string> fired;
    loop.after(3.0, [&] { fired.push_back("c@" + std::to_string(int(Clock::nowSeconds()))); });
    loop.after(1.0, [&] { fired.push_back("a"); });
    loop.after(2.0, [&] { fired.push_back("b"); });
    loop.after(2.0, [&] { fired.push_back("b2"); });  // equal due times keep their order

    loop.advance(1.5);
    EXPECT_EQ(fired, (std::vector<std::string>{"a"}));
    double start = Clock::nowSeconds() - 1.5;
    loop.advance(10);
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_EQ(fired[1], "b");
    EXPECT_EQ(fired[2], "b2");
    EXPECT_EQ(fired[3], "c@" + std::to_string(int(start + 3.0)));
}

TEST_F(VirtualLoop, RepeatingTimerFiresEveryIntervalUntilCancelled) {
    int ticks = 0;
    auto id = loop.every(0.5, [&] { ++ticks; });
    loop.advance(2.0);
    EXPECT_EQ(ticks, 4);
    EXPECT_TRUE(loop.cancel(id));
    loop.advance(5.0);
    EXPECT_EQ(ticks, 4);
    EXPECT_FALSE(loop.cancel(id));
}

TEST_F(VirtualLoop, DelayedCallsCancelByTargetSelectorAndArgument) {
    int target = 0, other = 0;
    std::vector<std::string> ran;
    auto call = [&](std::string name) { return [&ran, name] { ran.push_back(name); }; };
    loop.performAfter({&target, "reload:", "1"}, 1.0, call("reload 1"));
    loop.performAfter({&target, "reload:", "2"}, 1.0, call("reload 2"));
    loop.performAfter({&target, "hide", std::nullopt}, 1.0, call("hide"));
    loop.performAfter({&other, "reload:", "1"}, 1.0, call("other reload 1"));

    EXPECT_EQ(loop.cancel(PerformKey{&target, "reload:", "1"}), 1);
    loop.advance(2.0);
    EXPECT_EQ(ran, (std::vector<std::string>{"reload 2", "hide", "other reload 1"}));

    ran.clear();
    loop.performAfter({&target, "reload:", "1"}, 1.0, call("again 1"));
    loop.performAfter({&target, "reload:", "2"}, 1.0, call("again 2"));
    loop.performAfter({&target, "hide", std::nullopt}, 1.0, call("hide"));
    EXPECT_EQ(loop.cancel(PerformKey{&target, "reload:", std::nullopt}), 2);
    EXPECT_EQ(loop.cancelAll(&target), 1);
    loop.advance(2.0);
    EXPECT_TRUE(ran.empty());
}

TEST_F(VirtualLoop, PostedTasksRunInOrderAndTimersMayBeRescheduled) {
    std::vector<int> order;
    loop.post([&] { order.push_back(1); });
    loop.post([&] { order.push_back(2); });
    auto id = loop.after(1.0, [&] { order.push_back(3); });
    loop.poll();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(loop.reschedule(id, 5.0));
    loop.advance(4.0);
    EXPECT_EQ(order.size(), 2u);
    loop.advance(1.0);
    EXPECT_EQ(order.back(), 3);
}

TEST(RealLoop, TimersAndCrossThreadPostsRunOnTheLoop) {
    RunLoop& loop = RunLoop::main();
    loop.resetForTesting();
    std::vector<int> order;
    loop.after(0.05, [&] { order.push_back(2); });
    loop.after(0.01, [&] { order.push_back(1); });
    std::thread poster([&] { loop.post([&] { order.push_back(loop.isLoopThread() ? 0 : -1); }); });
    poster.join();
    EXPECT_TRUE(loop.runUntil([&] { return order.size() == 3; }, 2.0));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    auto cancelled = loop.after(0.01, [&] { order.push_back(9); });
    loop.cancel(cancelled);
    loop.runFor(0.05);
    EXPECT_EQ(order.size(), 3u);
}
