#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "rtmfp_handlers_core.h"
#include "tests/rtmfp/RtmfpTestSupport.h"

namespace {

using namespace rtmfplib;
using handler_t::handled;

struct job {
    int value = 0;
    int notes = 0;      // notes to push downstream
    bool keep = false;  // the stage keeps the job
    bool fail = false;  // handler_failure after the notes
    bool out_of_range = false;
    bool requeue = false;  // push a follow-up job into its own in-queue
};

struct note {
    int value = 0;
    bool call_back = false;  // the consumer pushes a job back upstream
};

// Two stages: the producer takes jobs from a FIFO and pushes notes into the
// consumer's one-slot queue; the consumer can push jobs back to the producer,
// and a third stage can take the producer's failed jobs.
class Graph : public testing::Test {
protected:
    Graph() {
        producer.declare_outqueue(notes_out);
        producer.declare_outqueue(self_out);
        consumer.declare_outqueue(jobs_back);
        handler_t::connect(notes_out, notes, consumer_in);
        handler_t::connect(self_out, jobs, producer_in);
        handler_t::connect(jobs_back, jobs2, producer_in2);
    }

    void post(const job& j) {
        job* task = jobs.allocator().alloc();
        *task = j;
        jobs.push(task);
    }
    std::uint32_t run() { return producer_in.handle_all(jobs); }

    handled produce(job& j) {
        order.push_back("job " + std::to_string(j.value));
        for (int i = 0; i < j.notes; ++i) {
            handler_t::pending_task<note> n(notes_out);
            n->value = j.value * 10 + i;
            n->call_back = j.value < 0;
            n.push();
        }
        if (j.requeue) {
            handler_t::pending_task<job> follow(self_out);
            follow->value = j.value + 1;
            follow.push();
        }
        if (j.fail) throw impl::data_parse_fail("boom");
        if (j.out_of_range) throw std::out_of_range("index out of range");
        if (!j.keep) return handled::finished;
        kept.push_back(&j);
        return handled::handed_on;
    }

    handled consume(note& n) {
        received.push_back(n.value);
        if (n.call_back) {
            handler_t::pending_task<job> back(jobs_back);
            back->value = 100;
            back->notes = 2;
            back.push();
        }
        return handled::finished;
    }

    std::size_t free_jobs() const { return job_pool.free_count(); }

    rtmfptest::LogRecorder log;
    impl::queue_st::cache_queue_alloc_singlethread_t<job> job_pool;
    impl::cache_queue_singlethread_t<job> jobs{job_pool};
    impl::cache_single_element_queue_t<note> notes;

    handler_t::handler_core producer;
    handler_t::in_queue<job> producer_in{producer, [this](job& j) { return produce(j); }};
    // A second way into the producer, for jobs the consumer sends back.
    impl::cache_queue_singlethread_t<job> jobs2{job_pool};
    handler_t::in_queue<job> producer_in2{producer, [this](job& j) { return produce(j); }};
    handler_t::queue_adapter<note> notes_out;
    handler_t::queue_adapter<job> self_out;

    handler_t::handler_core consumer;
    handler_t::in_queue<note> consumer_in{consumer, [this](note& n) { return consume(n); }};
    handler_t::queue_adapter<job> jobs_back;

    std::vector<std::string> order;
    std::vector<int> received;
    std::vector<job*> kept;
};

TEST_F(Graph, TwoPushesIntoASingleQueueForOneTaskBothArrive) {
    post({.value = 1, .notes = 2});
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(received, (std::vector<int>{10, 11}));
    EXPECT_TRUE(log.containing("overflow").empty());
}

// The consumer sends a job back to the producer's other in-queue, whose notes
// come while the consumer is still running further up the call chain, so it
// cannot empty its slot: the second push overflows. That costs the one task and is logged; the
// poll goes on and nothing stays allocated.
TEST_F(Graph, ASecondPushIntoARunningConsumerCostsOneTaskOnly) {
    post({.value = -1, .notes = 1});
    post({.value = 2, .notes = 1});
    EXPECT_EQ(run(), 2u);
    EXPECT_EQ(received, (std::vector<int>{-10, 1000, 20}));
    auto overflow = log.containing("Catch unexpected error, reason: The queue is overflow");
    ASSERT_EQ(overflow.size(), 1u);
    EXPECT_EQ(overflow[0].level, 3u);
    EXPECT_EQ(free_jobs(), job_pool.made());
    EXPECT_EQ(order, (std::vector<std::string>{"job -1", "job 100", "job 2"}));
}

TEST_F(Graph, AHandlerFailureIsLoggedOnceAndTheTaskGoesBackToItsPool) {
    post({.value = 3, .notes = 1, .fail = true});
    post({.value = 4});
    EXPECT_EQ(run(), 2u);
    auto caught = log.containing("Catch handler error, reason: ");
    ASSERT_EQ(caught.size(), 1u);
    EXPECT_EQ(caught[0].level, 1u);
    EXPECT_NE(caught[0].text.find("] Catch handler error, reason: boom"), std::string::npos);
    // The out-queues are still notified after the failed task.
    EXPECT_EQ(received, (std::vector<int>{30}));
    EXPECT_EQ(free_jobs(), job_pool.made());
}

TEST_F(Graph, AnyOtherExceptionIsContainedTheSameWay) {
    post({.value = 5, .out_of_range = true});
    post({.value = 6, .notes = 1});
    EXPECT_EQ(run(), 2u);
    EXPECT_EQ(log.containing("Catch unexpected error, reason: index out of range").size(), 1u);
    EXPECT_EQ(received, (std::vector<int>{60}));
    EXPECT_EQ(free_jobs(), job_pool.made());
    EXPECT_FALSE(producer_in.busy());
}

TEST_F(Graph, AKeptTaskIsNotRecycled) {
    post({.value = 7, .keep = true});
    post({.value = 8});
    run();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->value, 7) << "a kept task is not reset";
    EXPECT_EQ(free_jobs(), job_pool.made() - 1);
    EXPECT_NE(job_pool.alloc(), kept[0]);
}

TEST_F(Graph, AFailedTaskGoesToAConnectedExceptionOutlet) {
    std::vector<job*> failed;
    handler_t::handler_core catcher;
    handler_t::in_queue<job> catcher_in{catcher, [&](job& j) {
                                            failed.push_back(&j);
                                            return handled::handed_on;
                                        }};
    impl::cache_queue_singlethread_t<job> failures{job_pool};
    handler_t::connect(producer_in.exception_outlet, failures, catcher_in);

    post({.value = 9, .fail = true});
    run();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0]->value, 9) << "the very task that failed, not recycled";
    EXPECT_TRUE(log.containing("Catch handler error").empty());
    job_pool.recycle(failed[0]);
}

TEST_F(Graph, ATaskQueuedWhileItsLoopRunsIsTakenByThatLoop) {
    post({.value = 1, .notes = 1, .requeue = true});
    EXPECT_EQ(run(), 2u);
    EXPECT_EQ(order, (std::vector<std::string>{"job 1", "job 2"}));
    EXPECT_EQ(received, (std::vector<int>{10}));
}

TEST_F(Graph, HandleOneTakesOneTask) {
    post({.value = 1});
    post({.value = 2});
    EXPECT_EQ(producer_in.handle_one(jobs), 1u);
    EXPECT_EQ(order, (std::vector<std::string>{"job 1"}));
    EXPECT_EQ(run(), 1u);
}

}  // namespace
