#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosting_prehandlers.h"
#include "private_io.h"
#include "tests/rtmfp/RtmfpTestSupport.h"

namespace {

using namespace rtmfplib;
using handler_t::handled;
using rtmfptest::FakeSession;
using rtmfptest::ManualClock;
using rtmfptest::ManualTimer;

struct delivery {
    std::int32_t remaining;
    std::int64_t at_ms;  // virtual time since the rig started
    void* item;
};

// One timer stage on a virtual clock and a timer the test ends, with its
// manager stage recording what it receives.
template <class Pre>
struct Rig {
    using item_type = typename Pre::item_type;

    Rig() { handler_t::connect(stage.work_out, to_manager, manager_in); }

    item_type* host(std::int32_t delay, std::uint32_t hosting_id = 0) {
        item_type* item = pool.alloc();
        item->remaining_ms = delay;
        if constexpr (std::is_same_v<item_type, task::delay_hosting>) {
            item->hosting_id = hosting_id;
            item->session = counted_ref<impl::hosting_session>(&session, &session.refs);
        }
        hosted.push(item);
        stage.hosted_in.handle_all(hosted);
        return item;
    }
    // What a poll does when the timer's wait ends.
    void fire() {
        rtmfptest::expire(timer);
        stage.commit_timer();
    }
    void advance(std::int64_t ms) {
        clock.advance_ms(ms);
        elapsed += ms;
    }

    FakeSession session;
    ManualClock clock;
    std::int64_t elapsed = 0;
    ManualTimer::record timer;
    impl::queue_st::cache_queue_alloc_singlethread_t<item_type> pool;
    impl::cache_single_element_queue_t<item_type> hosted{pool};
    impl::cache_queue_singlethread_t<item_type> to_manager{pool};
    impl::hosting_handler_t<Pre> stage{std::make_unique<ManualTimer>(timer), clock};
    handler_t::handler_core manager;
    std::vector<delivery> delivered;
    handler_t::in_queue<item_type> manager_in{manager, [this](item_type& item) {
                                                  delivered.push_back({item.remaining_ms, elapsed, &item});
                                                  return handled::finished;
                                              }};
};

using LingerRig = Rig<impl::Flow_Linger_Hosting_Prehandler>;

TEST(Hosting, ALongDelayIsServedInStepsOfAtMostFifteenSeconds) {
    LingerRig rig;
    rig.host(40000);
    for (std::int64_t step : {15000, 15000, 10000}) {
        EXPECT_TRUE(rig.delivered.empty());
        rig.advance(step);
        rig.fire();
    }
    EXPECT_EQ(rig.timer.waits, (std::vector<std::uint32_t>{15000, 15000, 10000}));
    ASSERT_EQ(rig.delivered.size(), 1u);
    EXPECT_EQ(rig.delivered[0].remaining, 0);
    EXPECT_EQ(rig.delivered[0].at_ms, 40000);
    EXPECT_FALSE(rig.timer.pending) << "nothing held, nothing armed";
}

struct short_delay_case {
    std::int32_t delay;
    bool warns;
};

void PrintTo(const short_delay_case& c, std::ostream* os) { *os << c.delay << " ms"; }

class ShortDelays : public testing::TestWithParam<short_delay_case> {};

TEST_P(ShortDelays, WaitTheSmallestDelay) {
    rtmfptest::LogRecorder log;
    LingerRig rig;
    rig.host(GetParam().delay);
    EXPECT_EQ(rig.timer.waits, (std::vector<std::uint32_t>{5}));
    auto warnings = log.containing("hosting task request a delay time less than zero: ");
    if (GetParam().warns) {
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].level, 2u);
        EXPECT_NE(warnings[0].text.find("less than zero: " + std::to_string(GetParam().delay)), std::string::npos);
    } else {
        EXPECT_TRUE(warnings.empty());
    }
    rig.advance(5);
    rig.fire();
    EXPECT_EQ(rig.delivered.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortDelays,
                         testing::Values(short_delay_case{-3, true}, short_delay_case{0, false},
                                         short_delay_case{4, false}));

TEST(Hosting, FiveMillisecondsLeftAtTheDueTimeIsDeliveredSixIsHeldAnotherStep) {
    LingerRig rig;
    rig.host(15005);
    rig.host(15006);
    rig.advance(15000);
    rig.fire();
    ASSERT_EQ(rig.delivered.size(), 1u);
    EXPECT_EQ(rig.delivered[0].remaining, 5);
    EXPECT_EQ(rig.timer.waits.back(), 6u);
    rig.advance(6);
    rig.fire();
    ASSERT_EQ(rig.delivered.size(), 2u);
    EXPECT_EQ(rig.delivered[1].at_ms, 15006);
}

TEST(Hosting, AWaitThatComesBackFlaggedChangesNothing) {
    LingerRig rig;
    rig.host(10000);
    rig.host(100);  // re-arms: the first wait is superseded
    rtmfptest::flush(rig.timer);
    rig.stage.commit_timer();
    EXPECT_TRUE(rig.delivered.empty());
    EXPECT_EQ(rig.stage.held(), 2u);
    EXPECT_EQ(rig.timer.waits, (std::vector<std::uint32_t>{10000, 100}));
    EXPECT_TRUE(rig.timer.pending);
}

TEST(Hosting, ExitDeliversNothingGivesEveryTaskBackAndCancelsTheTimer) {
    LingerRig rig;
    for (std::int32_t delay : {100, 2000, 30000}) rig.host(delay);
    rig.stage.exit();
    EXPECT_TRUE(rig.delivered.empty());
    EXPECT_EQ(rig.stage.held(), 0u);
    EXPECT_EQ(rig.pool.free_count(), rig.pool.made());
    EXPECT_EQ(rig.session.refs.count(), 0) << "no task keeps its session";
    EXPECT_EQ(rig.timer.cancels, 1);
    EXPECT_FALSE(rig.timer.pending);
    // The wait the exit ended comes back flagged and is ignored.
    rtmfptest::flush(rig.timer);
    rig.stage.commit_timer();
    EXPECT_TRUE(rig.delivered.empty());
    // A stopped stage holds new tasks again as usual.
    rig.host(50);
    rig.advance(50);
    rig.fire();
    EXPECT_EQ(rig.delivered.size(), 1u);
}

// Records the datagrams given back to it; it never looks inside them.
struct datagram_pool : task_allocator<task::datagram_in> {
    task::datagram_in* alloc() override { return nullptr; }
    void recycle(task::datagram_in* datagram) override { returned.push_back(datagram); }
    std::vector<task::datagram_in*> returned;
};

TEST(ReceiveRetryHosting, ExitGivesEachRetryBackWithItsDatagram) {
    Rig<impl::IORecv_Hosting_Prehandler> rig;
    datagram_pool datagrams;
    int storage[2];
    impl::recv_retry* retries[2];
    for (int i = 0; i < 2; ++i) {
        retries[i] = rig.host(100 * (i + 1));
        retries[i]->datagram = reinterpret_cast<task::datagram_in*>(&storage[i]);
        retries[i]->datagram_pool = &datagrams;
    }
    rig.stage.exit();
    EXPECT_TRUE(rig.delivered.empty());
    EXPECT_EQ(datagrams.returned, (std::vector<task::datagram_in*>{reinterpret_cast<task::datagram_in*>(&storage[0]),
                                                                   reinterpret_cast<task::datagram_in*>(&storage[1])}));
    EXPECT_EQ(retries[0]->datagram, nullptr);
}

TEST(ReceiveRetryHosting, TheFrontRetryHoldsBackTheOnesBehindIt) {
    Rig<impl::IORecv_Hosting_Prehandler> rig;
    void* slow = rig.host(3000);
    void* quick = rig.host(100);
    rig.advance(100);
    rig.fire();
    EXPECT_TRUE(rig.delivered.empty());
    EXPECT_EQ(rig.timer.waits, (std::vector<std::uint32_t>{3000, 100, 2900}));
    rig.advance(2900);
    rig.fire();
    ASSERT_EQ(rig.delivered.size(), 2u);
    EXPECT_EQ(rig.delivered[0].item, slow);
    EXPECT_EQ(rig.delivered[1].item, quick);
    EXPECT_EQ(rig.delivered[1].remaining, 0);
}

// A new task re-arms the timer only when the armed expiry lies more than the
// stage's tolerance beyond the task's own delay.
template <class Pre, std::int32_t Tolerance>
struct stage_tolerance {
    using prehandler = Pre;
    static constexpr std::int32_t tolerance = Tolerance;
};

template <class T>
class ReArming : public testing::Test {};

using AllStages = testing::Types<
    stage_tolerance<impl::Flow_Linger_Hosting_Prehandler, 3000>,
    stage_tolerance<impl::Flows_Timeout_Hosting_Prehandler, 10>, stage_tolerance<impl::SessMgr_Hosting_Prehandler, 25>,
    stage_tolerance<impl::HSMgr_Hosting_Prehandler, 1000>, stage_tolerance<impl::IORecv_Hosting_Prehandler, 1000>>;
TYPED_TEST_SUITE(ReArming, AllStages);

TYPED_TEST(ReArming, OnlyBeyondTheStagesTolerance) {
    constexpr std::int32_t tolerance = TypeParam::tolerance;
    Rig<typename TypeParam::prehandler> rig;
    rig.host(15000);
    rig.host(15000 - tolerance);
    EXPECT_EQ(rig.timer.waits, (std::vector<std::uint32_t>{15000})) << "within the tolerance";
    rig.host(15000 - tolerance - 1);
    EXPECT_EQ(rig.timer.waits, (std::vector<std::uint32_t>{15000, 15000 - tolerance - 1}));
}

// What each stage's rule does with a task of 20000 ms at its first due time.
struct due_case {
    const char* name;
    std::function<void(FakeSession&)> session;
    std::uint32_t hosting_id;
    bool delivered;
    std::int32_t remaining;  // delivered: what the manager gets; else: the next wait
};

template <class Pre>
void check_first_due(const due_case& c) {
    Rig<Pre> rig;
    c.session(rig.session);
    rig.host(20000, c.hosting_id);
    rig.advance(15000);
    rig.fire();
    if (c.delivered) {
        ASSERT_EQ(rig.delivered.size(), 1u) << c.name;
        EXPECT_EQ(rig.delivered[0].remaining, c.remaining) << c.name;
    } else {
        EXPECT_TRUE(rig.delivered.empty()) << c.name;
        EXPECT_EQ(rig.timer.waits.back(), static_cast<std::uint32_t>(c.remaining)) << c.name;
    }
}

auto state(std::int32_t s, bool supplied = false, std::int32_t flows = 0) {
    return [=](FakeSession& session) {
        session.state = s;
        session.supplied_id = supplied;
        session.flows_remaining = flows;
    };
}

TEST(DueRules, EachStageDecidesByTheSession) {
    const due_case linger[] = {{"linger open", state(6), 0, false, 5000},
                               {"linger lingering", state(7), 0, false, 5000},
                               {"linger closed", state(10), 0, true, 0}};
    for (const auto& c : linger) check_first_due<impl::Flow_Linger_Hosting_Prehandler>(c);

    const due_case session_manager[] = {{"sessmgr open", state(6), 0, false, 5000},
                                        {"sessmgr failed", state(5), 0, true, 0},
                                        {"sessmgr lingering", state(7), 0, true, 0},
                                        {"sessmgr closed", state(10), 0, true, 0}};
    for (const auto& c : session_manager) check_first_due<impl::SessMgr_Hosting_Prehandler>(c);

    const due_case handshake[] = {{"hs initiator keying", state(4, true), 0, false, 5000},
                                  {"hs initiator past keying", state(5, true), 0, true, 0},
                                  {"hs responder open", state(6, false), 0, false, 5000}};
    for (const auto& c : handshake) check_first_due<impl::HSMgr_Hosting_Prehandler>(c);

    const due_case flows[] = {{"flows timer moved", state(6, false, 3000), 0, false, 3000},
                              {"flows timer almost due", state(6, false, 4), 0, true, 4},
                              {"flows other timer", state(6, false, 3000), 1, true, 0},
                              {"flows session closed", state(10, false, 3000), 0, true, 0}};
    for (const auto& c : flows) check_first_due<impl::Flows_Timeout_Hosting_Prehandler>(c);
}

// The same stage on the stack's real timer and private I/O service.
TEST(HostingOnTheRealTimer, DeliversInAPollAndExitLeavesNoWaitBehind) {
    impl::private_io io;
    FakeSession session;
    impl::queue_st::cache_queue_alloc_singlethread_t<task::delay_hosting> pool;
    impl::cache_single_element_queue_t<task::delay_hosting> hosted{pool};
    impl::cache_queue_singlethread_t<task::delay_hosting> to_manager{pool};
    impl::Flow_Linger_Hosting_Handler stage{io.make_timer()};
    handler_t::handler_core manager;
    int delivered = 0;
    handler_t::in_queue<task::delay_hosting> manager_in{manager, [&](task::delay_hosting&) {
                                                            ++delivered;
                                                            return handled::finished;
                                                        }};
    handler_t::connect(stage.work_out, to_manager, manager_in);
    io.add_commit([&] { return stage.commit_timer(); });

    auto host = [&](std::int32_t delay) {
        task::delay_hosting* item = pool.alloc();
        item->remaining_ms = delay;
        item->session = counted_ref<impl::hosting_session>(&session, &session.refs);
        hosted.push(item);
        stage.hosted_in.handle_all(hosted);
    };
    host(5);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::int32_t error = 0;
    while (delivered == 0 && std::chrono::steady_clock::now() < give_up) io.poll(error);
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(error, 0);

    host(60000);
    stage.exit();
    const auto started = std::chrono::steady_clock::now();
    io.run_out();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "the timer was cancelled";
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(pool.free_count(), pool.made());
}

}  // namespace
