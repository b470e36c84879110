#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "if_task_queue_impl.h"
#include "private_io.h"

namespace {

using namespace rtmfplib;
using handler_t::handled;

// The interface's task allocator, the core's task queue over its private I/O
// service, and a dispatcher stage that records the sessions of the tasks.
class TaskQueue : public testing::Test {
protected:
    TaskQueue() {
        handler_t::connect(async.out, op_fifo, dispatcher_in);
        io.add_commit([this] { return async.commit(); });
    }

    void post_close(std::uint32_t session_id) {
        stack_if::stacktask_closesess* task = queue.alloc().alloc_closesess();
        ASSERT_NE(task, nullptr);
        task->session_id = session_id;
        queue.push(task);
    }
    std::size_t poll() {
        std::int32_t error = 0;
        std::size_t ran = io.poll(error);
        EXPECT_EQ(error, 0);
        return ran;
    }

    stack_if_impl::task_alloc_impl tasks;
    Interface_Task_Alloc* installed = &tasks;
    stack_core_impl::if_task_op_alloc op_alloc{tasks};
    impl::cache_queue_singlethread_t<stack_async_op_task> op_fifo{op_alloc};
    handler_t::handler_core dispatcher;
    std::vector<std::uint32_t> dispatched;
    handler_t::in_queue<stack_async_op_task> dispatcher_in{
        dispatcher, [this](stack_async_op_task& task) {
            dispatched.push_back(static_cast<stack_if::stacktask_closesess&>(task).session_id);
            return handled::finished;
        }};
    impl::private_io io;
    impl::StackOP_Async_Handler async{io};
    stack_core_impl::if_task_queue_impl queue{installed, async};
};

TEST_F(TaskQueue, TasksPostedFromAnotherThreadRunInPostingOrderAtTheNextPoll) {
    std::thread poster([this] {
        post_close(2);
        post_close(4);
    });
    poster.join();
    EXPECT_TRUE(dispatched.empty()) << "nothing runs before a poll";
    EXPECT_EQ(poll(), 2u);
    EXPECT_EQ(dispatched, (std::vector<std::uint32_t>{2, 4}));

    post_close(6);
    EXPECT_EQ(dispatched.size(), 2u);
    poll();
    EXPECT_EQ(dispatched, (std::vector<std::uint32_t>{2, 4, 6}));
}

TEST_F(TaskQueue, PostingWhileTheOwnerPollsKeepsEachThreadsOrder) {
    constexpr std::uint32_t per_thread = 200;
    std::thread evens([this] {
        for (std::uint32_t i = 0; i < per_thread; ++i) post_close(2 * i);
    });
    std::thread odds([this] {
        for (std::uint32_t i = 0; i < per_thread; ++i) post_close(2 * i + 1);
    });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (dispatched.size() < 2 * per_thread && std::chrono::steady_clock::now() < give_up) poll();
    evens.join();
    odds.join();
    ASSERT_EQ(dispatched.size(), 2 * per_thread);
    std::uint32_t next[2] = {0, 1};
    for (std::uint32_t id : dispatched) {
        ASSERT_EQ(id, next[id % 2]);
        next[id % 2] += 2;
    }
}

TEST_F(TaskQueue, ATaskThatNeverReachedAPollIsFreedWithTheService) {
    post_close(8);
    // The fixture goes without a poll; the allocator frees the task (a leak
    // would fail the AddressSanitizer run).
}

TEST(TaskQueueDeath, TheCoreNeverMakesATaskItself) {
    stack_if_impl::task_alloc_impl tasks;
    stack_core_impl::if_task_op_alloc op_alloc{tasks};
    EXPECT_DEATH(op_alloc.alloc(), "Assert failed: 0 This method should not be called");
}

}  // namespace
