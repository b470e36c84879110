#include <gtest/gtest.h>

#include "SendFlow.h"
#include "Session.h"
#include "flow_stages.h"
#include "rtmfp_collection.h"
#include "rtmfp_message.h"
#include "session_state.h"
#include "tests/rtmfp/RtmfpTestSupport.h"

using namespace rtmfplib;

namespace {

// The send stage on one open session whose flow has a large message and a
// window wide open: what one turn puts on the wire, and the turns the
// acknowledgements start.
class SendBurstRig : public testing::Test {
protected:
    SendBurstRig() {
        Session::options o;
        o.sid = 4;
        session_ = &sessions_.add(std::make_unique<Session>(o, clock_));
        session_->set_state(S_OPEN);
        send_.timeout_out.bind_as_outqueue(timers_);
        send_.packet_out.bind_as_outqueue(packets_);
        send_.ack_merge_out.bind_as_outqueue(packets_);
        control_.flow_out.bind_as_outqueue(turns_);
        control_.linger_out.bind_as_outqueue(timers_);
        control_.outret_out.bind_as_outqueue(reports_);
    }
    ~SendBurstRig() override {
        drain(packets_);
        drain(timers_);
        drain(turns_);
        drain(reports_);
    }

    template <class Q>
    static std::size_t drain(Q& q) {
        return rtmfptest::drain(q);
    }

    SendFlow& flow_with_window(std::uint32_t packets, std::uint32_t far_blocks) {
        SendFlows& set = session_->send_set();
        SendFlow& f = set.add(std::make_unique<SendFlow>(set.next_params(4, 5), clock_));
        Message* m = Message::create(1);
        m->resize(1 << 20);
        f.enqueue(m);
        chunk::ack open;
        open.flow_id = 5;
        open.buffer_blocks = far_blocks;
        f.on_ack(open, nullptr);
        set.ccc().on_ack(packets - 1);
        return f;
    }

    std::size_t one_turn() {
        task::flow_out* t = turns_.allocator().alloc();
        t->session = sessions_.ref(*session_);
        turns_.push(t);
        send_.flow_in.handle_all(turns_);
        return drain(packets_);
    }

    // The far end acknowledges every fragment up to `cumulative`; returns
    // the turns that started.
    std::size_t acknowledge(std::uint64_t cumulative) {
        task::flowctrl* t = acks_.allocator().alloc();
        t->owner = sessions_.ref(*session_);
        chunk::ack ack;
        ack.flow_id = 5;
        ack.cumulative_ack = cumulative;
        ack.buffer_blocks = 16383;
        t->chunk = ack;
        acks_.push(t);
        control_.ctrl_in.handle_all(acks_);
        return drain(turns_);
    }

    rtmfptest::ManualClock clock_;
    collect::shadow_collection<Session> sessions_;
    Session* session_ = nullptr;
    impl::SendFlow_Merge_Handler send_;
    impl::Flow_SendHandler control_;
    impl::cache_queue_singlethread_t<task::flowctrl> acks_;
    impl::cache_queue_singlethread_t<task::flow_outret> reports_;
    impl::cache_queue_singlethread_t<task::flow_out> turns_;
    impl::queue_st::cache_queue_alloc_singlethread_t<task::workdata_out> out_pool_;
    impl::cache_queue_singlethread_t<task::workdata_out> packets_{out_pool_};
    impl::queue_st::cache_queue_alloc_singlethread_t<task::delay_hosting> delay_pool_;
    impl::cache_queue_singlethread_t<task::delay_hosting> timers_{delay_pool_};
};

}  // namespace

// A window opened wide at once goes out over several turns, each started by
// the acknowledgements of the one before, not as one burst that overflows
// the far end's socket queue.
TEST_F(SendBurstRig, OneTurnSendsAtMostABurstWhateverTheWindowLetsOut) {
    SendFlow& f = flow_with_window(256, 16383);
    EXPECT_EQ(one_turn(), 32u);
    EXPECT_EQ(f.in_flight().packets, 32u);
    EXPECT_EQ(one_turn(), 32u) << "the next turn sends the next burst";
}

TEST_F(SendBurstRig, TheFarEndsBufferStopsATurnBeforeTheBurstDoes) {
    SendFlow& f = flow_with_window(256, 8);
    const std::size_t sent = one_turn();
    EXPECT_GT(sent, 0u);
    EXPECT_LT(sent, 32u);
    EXPECT_LE(f.in_flight().bytes, 8u * 1024);
}

// A window that an acknowledgement does not grow (just after a cut) is
// still free again once its packets are acknowledged: the next turn starts
// then, not at the retransmission time-out, which sent a packet a time-out.
TEST_F(SendBurstRig, AnAcknowledgementThatEmptiesAWindowItDoesNotGrowStartsTheNextTurn) {
    flow_with_window(1, 16383);
    session_->send_set().ccc().on_loss();
    const std::uint32_t window = session_->send_set().ccc().window();
    ASSERT_EQ(one_turn(), window);
    EXPECT_EQ(acknowledge(window), 1u);
    EXPECT_EQ(session_->send_set().ccc().window(), window) << "the window did not grow";
}

// The acknowledgement that emptied the window armed the timer for nothing
// in flight; the packets sent after it are covered by a probe, not left to
// the whole retransmission time-out.
TEST_F(SendBurstRig, PacketsSentAfterTheWindowEmptiedArmAProbe) {
    flow_with_window(1, 16383);
    const std::uint32_t window = session_->send_set().ccc().window();
    ASSERT_EQ(one_turn(), window);
    clock_.advance_ms(30);
    ASSERT_EQ(acknowledge(window), 1u);
    ASSERT_FALSE(session_->send_set().probe_armed());
    ASSERT_GT(one_turn(), 0u);
    EXPECT_TRUE(session_->send_set().probe_armed());
}

// The resends after a time-out keep the timer the time-out backed off.
TEST_F(SendBurstRig, TheResendsAfterATimeOutKeepItsBackOff) {
    SendFlow& f = flow_with_window(4, 16383);
    ASSERT_GT(one_turn(), 0u);
    SendFlows& set = session_->send_set();
    const std::int64_t armed_ms = set.rto_ms();
    ASSERT_TRUE(f.on_timeout());
    set.back_off();
    const std::int64_t backed_off_ms = set.rto_ms();
    ASSERT_GT(backed_off_ms, armed_ms);
    ASSERT_GT(one_turn(), 0u);
    EXPECT_EQ(set.rto_ms(), backed_off_ms);
}
