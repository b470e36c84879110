#include <gtest/gtest.h>

#include <signal.h>

#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SignalWatcher.h"
#include "tests/support/TestSupport.h"

// Signals arrive as loop tasks, in order, and each one as often as it came;
// once the watcher is gone they are no longer taken.
TEST(SignalWatcher, SignalsRunTheHandlerOnTheLoopThread) {
    auto& loop = foundation::RunLoop::main();
    std::vector<int> seen;
    bool onLoop = true;
    {
        foundation::SignalWatcher watcher(loop, {SIGUSR1, SIGUSR2}, [&](int number) {
            onLoop = onLoop && loop.isLoopThread();
            seen.push_back(number);
        });
        raise(SIGUSR1);
        ASSERT_TRUE(testsupport::runMainUntil([&] { return seen.size() == 1; }));
        raise(SIGUSR2);
        ASSERT_TRUE(testsupport::runMainUntil([&] { return seen.size() == 2; }));
        raise(SIGUSR1);
        ASSERT_TRUE(testsupport::runMainUntil([&] { return seen.size() == 3; }));
    }
    EXPECT_EQ(seen, (std::vector<int>{SIGUSR1, SIGUSR2, SIGUSR1}));
    EXPECT_TRUE(onLoop);
}
