#include <gtest/gtest.h>

#include <string>

#include "rtmfp_queue.h"
#include "rtmfp_ref.h"

namespace {

using rtmfplib::impl::cache_queue_singlethread_t;

struct item {
    int value = 0;
};

struct compaction_case {
    const char* name;
    std::uint32_t popped;    // taken before the last append
    std::uint32_t appended;  // appends in all
    std::size_t stored;      // entries the array holds afterwards
    std::uint32_t read_index;
};

void PrintTo(const compaction_case& c, std::ostream* os) { *os << c.name; }

class FifoCompaction : public testing::TestWithParam<compaction_case> {};

TEST_P(FifoCompaction, DropsTakenEntriesOnlyPastTheCacheSize) {
    const compaction_case& c = GetParam();
    std::vector<item> items(c.appended);
    cache_queue_singlethread_t<item> fifo;
    for (std::uint32_t i = 0; i + 1 < c.appended; ++i) {
        items[i].value = static_cast<int>(i);
        fifo.push(&items[i]);
    }
    for (std::uint32_t i = 0; i < c.popped; ++i) ASSERT_EQ(fifo.pop(), &items[i]);
    items.back().value = static_cast<int>(c.appended - 1);
    fifo.push(&items.back());

    EXPECT_EQ(fifo.stored(), c.stored);
    EXPECT_EQ(fifo.read_index(), c.read_index);
    // Whatever was compacted, what is left comes out in order.
    for (std::uint32_t i = c.popped; i < c.appended; ++i) ASSERT_EQ(fifo.pop()->value, static_cast<int>(i));
    EXPECT_EQ(fifo.pop(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, FifoCompaction,
                         testing::Values(compaction_case{"ReadIndexFiveAt10241", 5, 10241, 10236, 0},
                                         compaction_case{"NothingTakenKeepsAll", 0, 10241, 10241, 0},
                                         compaction_case{"AtTheCacheSizeNothingMoves", 5, 10240, 10240, 5},
                                         // The array passed the limit with nothing taken; the next
                                         // append after a take must still compact it.
                                         compaction_case{"PastTheLimitCompactsLater", 3, 10300, 10297, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Fifo, TheLastPopEmptiesTheArray) {
    item a, b;
    cache_queue_singlethread_t<item> fifo;
    fifo.push(&a);
    fifo.push(&b);
    fifo.pop();
    fifo.pop();
    EXPECT_EQ(fifo.stored(), 0u);
    EXPECT_EQ(fifo.read_index(), 0u);
    EXPECT_TRUE(fifo.empty());
}

TEST(Pool, GivesBackTheOldestFreeTaskReset) {
    rtmfplib::impl::queue_st::cache_queue_alloc_singlethread_t<item> pool;
    item* first = pool.alloc();
    item* second = pool.alloc();
    first->value = 7;
    second->value = 8;
    pool.recycle(first);
    pool.recycle(second);
    item* again = pool.alloc();
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->value, 0);
    EXPECT_EQ(pool.made(), 2u);
}

TEST(SingleQueue, ASecondPushOverflows) {
    rtmfplib::impl::single_element_queue_t<item> queue;
    item* task = queue.allocator().alloc();
    queue.push(task);
    item other;
    EXPECT_THROW(queue.push(&other), rtmfplib::queue::queue_overflow);
    EXPECT_EQ(queue.pop(), task);
    EXPECT_EQ(queue.pop(), nullptr);
    queue.allocator().recycle(task);
}

TEST(SingleQueue, ItsOneTaskCannotBeTakenTwice) {
    rtmfplib::impl::single_element_queue_t<item> queue;
    item* task = queue.allocator().alloc();
    task->value = 3;
    EXPECT_THROW(queue.allocator().alloc(), rtmfplib::queue::queue_overflow);
    queue.allocator().recycle(task);
    item* again = queue.allocator().alloc();
    EXPECT_EQ(again, task);
    EXPECT_EQ(again->value, 0);
    queue.allocator().recycle(again);
}

TEST(SingleQueueDeath, GivingBackWhatItDidNotHandOutIsFatal) {
    rtmfplib::impl::single_element_queue_t<item> queue;
    EXPECT_DEATH(queue.allocator().recycle(queue.allocator().alloc() + 1), "Assert failed: p == &obj");
    rtmfplib::impl::single_element_queue_t<item> idle;
    item stranger;
    EXPECT_DEATH(idle.allocator().recycle(&stranger), "Assert failed: b_alloced Recycle an element not assigned by me");
}

TEST(CacheSingleQueue, OneSlotButAnyNumberOfTasks) {
    rtmfplib::impl::cache_single_element_queue_t<item> queue;
    item* a = queue.allocator().alloc();
    item* b = queue.allocator().alloc();
    EXPECT_NE(a, b);
    queue.push(a);
    EXPECT_THROW(queue.push(b), rtmfplib::queue::queue_overflow);
    queue.allocator().recycle(b);
}

struct counted {
    rtmfplib::ref_counter refs;
};

TEST(CountedRef, FollowsCopiesMovesAndResets) {
    counted object;
    {
        rtmfplib::counted_ref<counted> a(&object, &object.refs);
        rtmfplib::counted_ref<counted> b = a;
        EXPECT_EQ(object.refs.count(), 2);
        rtmfplib::counted_ref<counted> c = std::move(b);
        EXPECT_EQ(object.refs.count(), 2);
        a = rtmfplib::counted_ref<counted>();
        EXPECT_EQ(object.refs.count(), 1);
    }
    EXPECT_EQ(object.refs.count(), 0);
}

TEST(CountedRefDeath, DecrementingZeroIsFatal) {
    rtmfplib::ref_counter counter;
    EXPECT_DEATH(counter.decrement(), "Assert failed: cnt > 0");
}

}  // namespace
