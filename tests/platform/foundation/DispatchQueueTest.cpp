#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchSemaphore.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

using foundation::Clock;
using foundation::DispatchQueue;
using foundation::DispatchSemaphore;
using foundation::RunLoop;

TEST(DispatchQueue, SerialQueueRunsTasksOneAtATimeInOrder) {
    DispatchQueue queue("com.korvanta.test.serial");
    std::vector<int> order;
    std::atomic<int> running{0};
    bool overlapped = false;
    for (int i = 0; i < 200; ++i) {
        queue.async([&, i] {
            if (running.fetch_add(1) != 0) overlapped = true;
            order.push_back(i);
            running.fetch_sub(1);
        });
    }
    queue.sync([] {});
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

TEST(DispatchQueue, SyncFromInsideItsOwnSerialQueueDoesNotDeadlock) {
    DispatchQueue queue("com.korvanta.test.reentrant");
    bool inner = false;
    queue.sync([&] {
        EXPECT_TRUE(queue.isCurrent());
        queue.sync([&] { inner = true; });
    });
    EXPECT_TRUE(inner);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(DispatchQueue, ConcurrentQueueRunsTasksInParallel) {
    // Two tasks that each wait for the other can only finish side by side.
    DispatchSemaphore first, second, done;
    DispatchQueue::global().async([&] {
        first.signal();
        EXPECT_TRUE(second.wait(5.0));
        done.signal();
    });
    DispatchQueue::global().async([&] {
        second.signal();
        EXPECT_TRUE(first.wait(5.0));
        done.signal();
    });
    EXPECT_TRUE(done.wait(5.0));
    EXPECT_TRUE(done.wait(5.0));
}

TEST(DispatchQueue, MainQueueAndDelayedWorkFollowTheMainLoopAndVirtualClock) {
    Clock::useVirtual();
    RunLoop::main().resetForTesting();
    DispatchQueue background("com.korvanta.test.after");
    std::atomic<bool> ranInBackground{false};
    bool ranOnMain = false;
    background.asyncAfter(3.0, [&] { ranInBackground = background.isCurrent(); });
    DispatchQueue::main().asyncAfter(1.0, [&] { ranOnMain = RunLoop::main().isLoopThread(); });
    RunLoop::main().advance(2.0);
    EXPECT_TRUE(ranOnMain);
    DispatchQueue::drainForTesting();
    EXPECT_FALSE(ranInBackground);
    RunLoop::main().advance(1.0);
    DispatchQueue::drainForTesting();
    EXPECT_TRUE(ranInBackground);
    RunLoop::main().resetForTesting();
    Clock::useReal();
}

namespace {

std::string threadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

}  // namespace

// A task that waits long waits on its queue's own thread: the pool's threads
// stay free, and the queue keeps its order.
TEST(DispatchQueue, AnOwnThreadQueueWaitsInOrderOnItsNamedThreadAndLeavesThePoolFree) {
    DispatchQueue waiting("test-waits-long-here", DispatchQueue::Kind::OwnThread);
    DispatchSemaphore letGo, poolRan;
    std::vector<int> order;
    std::string waitingThread, poolThread;
    for (int task = 0; task < 4; ++task)
        waiting.async([&, task] {
            if (task == 0) {
                waitingThread = threadName();
                EXPECT_TRUE(letGo.wait(10.0));
            }
            order.push_back(task);
        });
    DispatchQueue::global().async([&] {
        poolThread = threadName();
        poolRan.signal();
    });
    EXPECT_TRUE(poolRan.wait(5.0));
    letGo.signal();
    waiting.sync([] {});
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(waitingThread, "test-waits-long") << "the label, cut to the 15 bytes a thread name holds";
    EXPECT_EQ(poolThread, "dispatch-worker");
}

// An OwnThread queue that ends finishes the task it runs and drops the rest,
// which then no longer count as in flight.
TEST(DispatchQueue, AnEndingOwnThreadQueueFinishesItsTaskAndDropsTheRest) {
    std::atomic<bool> finished{false}, ranAfter{false};
    {
        DispatchQueue queue("test-ending", DispatchQueue::Kind::OwnThread);
        DispatchSemaphore started;
        queue.async([&] {
            started.signal();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            finished = true;
        });
        queue.async([&] { ranAfter = true; });
        EXPECT_TRUE(started.wait(5.0));
    }
    EXPECT_TRUE(finished);
    EXPECT_FALSE(ranAfter);
    DispatchQueue::drainForTesting();
}

// Cancelling a queue's pending tasks drops those queued and not begun: the
// task running finishes, and a task waited for with sync and tasks queued
// later run as usual.
TEST(DispatchQueue, CancelledPendingTasksNeverRunAndLaterOnesDo) {
    for (DispatchQueue::Kind kind : {DispatchQueue::Kind::Serial, DispatchQueue::Kind::OwnThread}) {
        DispatchQueue queue("test-cancels", kind);
        DispatchSemaphore started, release;
        std::atomic<bool> finished{false}, dropped{false}, later{false};
        queue.async([&] {
            started.signal();
            release.wait(5.0);
            finished = true;
        });
        queue.async([&] { dropped = true; });
        EXPECT_TRUE(started.wait(5.0));
        queue.cancelPending();
        queue.async([&] { later = true; });
        release.signal();
        queue.sync([] {});
        EXPECT_TRUE(finished);
        EXPECT_FALSE(dropped);
        EXPECT_TRUE(later);
    }
    DispatchQueue::drainForTesting();
}

// A drain waits for a task of an ordinary queue, and not for one of a queue
// made not to be waited for, which may pause for seconds in the background.
TEST(DispatchQueue, ADrainWaitsForEveryQueueButOneMadeNotToBeWaitedFor) {
    using namespace std::chrono_literals;
    DispatchSemaphore backgroundStarted, letBackgroundGo, letWaitedGo;
    DispatchQueue background("test-background", DispatchQueue::Kind::OwnThread, DispatchQueue::Drain::NotWaited);
    DispatchQueue waited("test-waited", DispatchQueue::Kind::OwnThread);
    background.async([&] {
        backgroundStarted.signal();
        EXPECT_TRUE(letBackgroundGo.wait(10.0));
    });
    ASSERT_TRUE(backgroundStarted.wait(5.0));
    auto drain = std::async(std::launch::async, [] { DispatchQueue::drainForTesting(); });
    EXPECT_EQ(drain.wait_for(5s), std::future_status::ready) << "the drain waited for the background queue";

    waited.async([&] { EXPECT_TRUE(letWaitedGo.wait(10.0)); });
    auto heldDrain = std::async(std::launch::async, [] { DispatchQueue::drainForTesting(); });
    EXPECT_EQ(heldDrain.wait_for(200ms), std::future_status::timeout) << "the drain left a task running";
    letWaitedGo.signal();
    EXPECT_EQ(heldDrain.wait_for(5s), std::future_status::ready);
    letBackgroundGo.signal();
}

TEST(DispatchQueue, OnceRunsExactlyOnceAcrossThreadsAndSemaphoreTimesOut) {
    foundation::OnceToken token;
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] { foundation::dispatchOnce(token, [&] { ++calls; }); });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(calls.load(), 1);

    DispatchSemaphore semaphore(1);
    EXPECT_TRUE(semaphore.wait(0.0));
    EXPECT_FALSE(semaphore.wait(0.02));
}

TEST(DispatchQueue, AFailingTaskIsReportedWithItsQueueAndTheQueueGoesOn) {
    DispatchQueue queue("com.korvanta.test.failing");
    testing::internal::CaptureStderr();
    queue.async([] { throw std::runtime_error("task broke"); });
    bool ranAfter = false;
    queue.sync([&] { ranAfter = true; });
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ranAfter);
    EXPECT_NE(report.find("DispatchQueue(com.korvanta.test.failing): task failed with exception: task broke"),
              std::string::npos)
        << report;
    // A waiting caller gets the exception instead of waiting for ever.
    EXPECT_THROW(queue.sync([] { throw std::logic_error("sync broke"); }), std::logic_error);
}

namespace {

constexpr const char* kExitScenario = "WN_DISPATCH_QUEUE_EXIT_SCENARIO";

// Created before any queue, like wnapp's window: it outlives the worker pool
// in the order statics end, and the pages it keeps own serial queues.
struct OlderOwner {
    std::unique_ptr<DispatchQueue> queue;
};

OlderOwner& olderOwner() {
    static OlderOwner owner;
    return owner;
}

}  // namespace

// The body of the process below; skipped in the ordinary run.
TEST(DispatchQueueExitScenario, QueuesOfAnOlderOwnerEndAtExit) {
    if (!std::getenv(kExitScenario)) GTEST_SKIP() << "run as a process of its own by the test below";
    RunLoop::main();  // as in wnapp, the main loop is there before any queue
    olderOwner().queue = std::make_unique<DispatchQueue>("com.korvanta.test.owned");
    olderOwner().queue->sync([] {});
    // A delayed task keeps its queue's state on the main loop's clock.
    DispatchQueue("com.korvanta.test.delayed").asyncAfter(3600, [] {});
    std::exit(0);
}

// A queue that something older than the pool owns ends after the pool's own
// turn at exit; the pool must still be there for its strand.
TEST(DispatchQueue, AQueueEndingAfterTheProcessWidePoolAtExitIsClean) {
    testsupport::TempDir dir;
    testsupport::ChildProcess::Options options;
    options.stdoutFile = options.stderrFile = dir / "out.txt";
    options.environment = {std::string(kExitScenario) + "=1"};
    testsupport::ChildProcess child(
        {"/proc/self/exe", "--gtest_filter=DispatchQueueExitScenario.QueuesOfAnOlderOwnerEndAtExit"}, options);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.waitForExit(60), 0) << testsupport::readFile(dir / "out.txt");
}
