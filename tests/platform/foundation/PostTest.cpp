#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/foundation/Post.h"
#include "platform/foundation/RunLoop.h"

using foundation::RunLoop;

// Inside a handler, dispatch runs its task before returning while post
// queues it behind what is already waiting ("e", queued from another thread
// before the loop ran, comes before "d").
TEST(Post, DispatchRunsInlineOnTheLoopAndPostQueues) {
    RunLoop loop;
    std::string order;
    foundation::post(loop.context(), [&] {
        order += "a";
        foundation::post(loop.context(), [&] { order += "d"; });
        foundation::dispatch(loop.context(), [&] { order += "b"; });
        order += "c";
    });
    std::thread other([&] { foundation::dispatch(loop.context(), [&] { order += "e"; }); });
    other.join();
    EXPECT_EQ(order, "");
    EXPECT_TRUE(loop.runUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, "abced");
}
