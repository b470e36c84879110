/*
 * Checks how long a finished flow keeps its slot and what ends the wait. The fixture drives one
 * flow of each direction into linger through the flows' own calls, then hands tasks directly to
 * the linger stage while a manual clock supplies the time. For each task the stage either hosts it
 * again with the time left or lets it end, and due() reports which.
 */
#include <gtest/gtest.h>

#include "RecvFlow.h"
#include "SendFlow.h"
#include "Session.h"
#include "flow_stages.h"
#include "rtmfp_collection.h"
#include "rtmfp_message.h"
#include "session_state.h"
#include "tests/rtmfp/RtmfpTestSupport.h"

using namespace rtmfplib;

namespace {

// One open session with a flow of each direction in linger, and the stage
// that frees lingering flows, its re-hosted tasks collected.
class LingerRig : public testing::Test {
protected:
    LingerRig() {
        Session::options o;
        o.sid = 2;
        session_ = &sessions_.add(std::make_unique<Session>(o, clock_));
        session_->set_state(S_OPEN);
        // Nothing consumes what the stage hosts again: the test reads it.
        stage_.again_out.bind_as_outqueue(rehosted_);
    }

    // Linger takes both the close and the acknowledgement of all that was sent. Closing the flow
    // with nothing queued still yields one chunk, and a cumulative acknowledgement of 1 covers it.
    SendFlow& lingering_send_flow() {
        SendFlows& set = session_->send_set();
        SendFlow& f = set.add(std::make_unique<SendFlow>(set.next_params(2, 7), clock_));
        f.close(false);
        chunk::user_data u;
        f.has_output(true);
        EXPECT_EQ(f.next_chunk(1200, true, u), SendFlow::chunk_filled);
        chunk::ack a;
        a.flow_id = 7;
        a.buffer_blocks = 16;
        a.cumulative_ack = 1;
        f.on_ack(a, nullptr);
        EXPECT_EQ(f.state(), S_FLOW_LINGER);
        return f;
    }
    // A single final chunk at sequence 1 leaves nothing further to wait for, so the flow goes to
    // linger at once, with no message to read.
    RecvFlow& lingering_recv_flow() {
        RecvFlows& set = session_->recv_set();
        RecvFlow& f = set.add(std::make_unique<RecvFlow>(set.next_params(2, 8), clock_));
        chunk::user_data u;
        u.flow_id = 8;
        u.sequence = 1;
        u.fsn_offset = 1;
        u.final = true;
        u.abandon = true;
        f.on_user_data(u);
        EXPECT_EQ(f.state(), S_FLOW_LINGER);
        return f;
    }
    // Hands the stage a linger task for the flow; true when it was hosted
    // again rather than ending.
    bool due(const Flow& f) {
        task::delay_hosting* t = due_queue_.allocator().alloc();
        t->hosting_id = f.key();
        t->session = sessions_.ref(*session_);
        due_queue_.push(t);
        stage_.due_in.handle_all(due_queue_);
        // An empty queue means the task ended, either because the flow was freed or because the
        // task was dropped; last_delay_ then keeps its earlier value.
        task::delay_hosting* again = rehosted_.pop();
        if (!again) return false;
        last_delay_ = again->remaining_ms;
        rehosted_.allocator().recycle(again);
        return true;
    }

    rtmfptest::ManualClock clock_;
    collect::shadow_collection<Session> sessions_;
    Session* session_ = nullptr;
    impl::Flow_Linger_Manage_Handler stage_;
    // Both queues draw on this one pool, so it is declared before them and a task allocated
    // through one can be recycled through the other.
    impl::queue_st::cache_queue_alloc_singlethread_t<task::delay_hosting> pool_;
    impl::cache_queue_singlethread_t<task::delay_hosting> due_queue_{pool_};
    impl::cache_queue_singlethread_t<task::delay_hosting> rehosted_{pool_};
    std::int32_t last_delay_ = 0;
};

}  // namespace

TEST_F(LingerRig, AFlowInLingerIsHeldForItsPeriodThenFreedAndItsSlotReused) {
    SendFlow& sent = lingering_send_flow();
    RecvFlow& received = lingering_recv_flow();
    const Flow* send_flow = &sent;
    const Flow* recv_flow = &received;

    // After 100 s the send flow has 30 s left and the receive flow 20 s, which makes their periods
    // 130 s and 120 s.
    clock_.advance_ms(100000);
    EXPECT_TRUE(due(*send_flow));
    EXPECT_EQ(last_delay_, 30000);
    EXPECT_TRUE(due(*recv_flow));
    EXPECT_EQ(last_delay_, 20000);

    // At 120 s the receive flow is freed while the send flow is hosted again for its last 10 s.
    clock_.advance_ms(20000);
    EXPECT_FALSE(due(*recv_flow));
    EXPECT_EQ(session_->recv_flows()->size(), 0u);
    EXPECT_EQ(session_->recv_flows()->at_slot(0), nullptr);
    EXPECT_TRUE(due(*send_flow));
    clock_.advance_ms(10000);
    EXPECT_FALSE(due(*send_flow));
    EXPECT_EQ(session_->send_flows()->size(), 0u);

    SendFlows& set = session_->send_set();
    EXPECT_EQ(set.next_params(2, 9).slot, 0u) << "the freed slot is taken again";
}

TEST_F(LingerRig, ATaskForAClosedSessionIsDroppedAndTheFlowGoesWithTheSession) {
    const Flow& f = lingering_send_flow();
    session_->set_state(S_CLOSED);
    // The 200 s exceed the send flow's 130 s, so an open session would have freed it. The size of
    // 1 below tells a dropped task from a freed flow, since due() returns false for both.
    clock_.advance_ms(200000);
    EXPECT_FALSE(due(f));
    EXPECT_EQ(session_->send_flows()->size(), 1u);
}
