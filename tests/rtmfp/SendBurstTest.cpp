#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "OpenSession.h"
#include "SendFlow.h"
#include "Session.h"
#include "flow_stages.h"
#include "rtmfp_collection.h"
#include "rtmfp_message.h"
#include "send_pacer.h"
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

    // The session measures one round trip of ms (a multiple of 4).
    void measure_round_trip(std::uint32_t ms) {
        session_->set_open_part(std::make_unique<OpenSession>(session_->sid(), true, SessionTimeouts{}, clock_));
        // An echo of tick 0 would read as the one already taken.
        clock_.advance_ms(1000);
        take_round_trip(ms);
        ASSERT_EQ(session_->srtt_ms(), static_cast<std::int32_t>(ms));
    }

    void take_round_trip(std::uint32_t ms) {
        OpenSession& open = *session_->open_part();
        packet_header sent;
        open.prepare_header(sent);
        clock_.advance_ms(ms);
        packet_header echo;
        echo.has_timestamp_echo = true;
        echo.timestamp_echo = static_cast<std::uint16_t>(open.tick() - ms / 4);
        open.on_packet_header(echo);
    }

    // The keys of the timer entries the turns asked for, taken out.
    std::vector<std::uint32_t> timer_keys() {
        std::vector<std::uint32_t> keys;
        while (auto* t = timers_.pop()) {
            keys.push_back(t->hosting_id);
            timers_.allocator().recycle(t);
        }
        return keys;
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
    EXPECT_EQ(one_turn(), impl::send_pacer::largest_burst);
    EXPECT_EQ(f.in_flight().packets, impl::send_pacer::largest_burst);
    EXPECT_EQ(one_turn(), impl::send_pacer::largest_burst) << "the next turn sends the next burst";
}

// The round trip measured between two turns starts pacing: the turns that
// follow with no time between them count the unpaced burst just sent, and
// the three send no more than one burst back to back.
TEST_F(SendBurstRig, TurnsBackToBackAsPacingStartsSendAtMostOneBurst) {
    session_->set_open_part(std::make_unique<OpenSession>(session_->sid(), true, SessionTimeouts{}, clock_));
    clock_.advance_ms(1000);
    flow_with_window(256, 16383);
    OpenSession& open = *session_->open_part();
    packet_header sent;
    open.prepare_header(sent);
    std::size_t back_to_back = one_turn();
    ASSERT_EQ(session_->least_rtt_ms(), 0u) << "not paced yet";
    // The echo of a timestamp sent 40 ms ago: a round trip of 40 ms measured
    // now, with no time passing.
    packet_header echo;
    echo.has_timestamp_echo = true;
    echo.timestamp_echo = static_cast<std::uint16_t>(open.tick() - 10);
    open.on_packet_header(echo);
    ASSERT_EQ(session_->least_rtt_ms(), 40u);
    back_to_back += one_turn();
    back_to_back += one_turn();
    EXPECT_EQ(back_to_back, impl::send_pacer::largest_burst);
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

// On a path with a round trip to spread it over, a window leaves a share at
// a time, the rest as the round trip goes by, so the far end's queue meets a
// stream and not the whole window at once.
TEST_F(SendBurstRig, AWindowIsPacedOverALongRoundTrip) {
    measure_round_trip(40);
    flow_with_window(64, 16383);
    ASSERT_EQ(one_turn(), 16u) << "a quarter of the window at once";
    const std::vector<std::uint32_t> keys = timer_keys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), impl::timer_key::pace), 1) << "a wake-up, in case no ack comes";
    EXPECT_EQ(one_turn(), 0u) << "no time passed";
    EXPECT_TRUE(timer_keys().empty()) << "a wake-up waits already";
    // In slow start (paced, it goes on past 64), twice a window of 64 over
    // 40 ms: one packet every 5/16 ms.
    clock_.advance_ms(2);
    EXPECT_EQ(one_turn(), 6u);
    // Time not used for sending earns no more than the burst.
    clock_.advance_ms(100);
    EXPECT_EQ(one_turn(), 16u);
}

// Loopback measures 0 or 4 ms: there the window leaves as it is let out,
// even when datagrams held back on the way raised its smoothed round trip.
TEST_F(SendBurstRig, AShortRoundTripIsNotPaced) {
    measure_round_trip(4);
    take_round_trip(100);
    ASSERT_GT(session_->srtt_ms(), 8);
    flow_with_window(64, 16383);
    EXPECT_EQ(one_turn(), impl::send_pacer::largest_burst);
    for (std::uint32_t key : timer_keys()) EXPECT_NE(key, impl::timer_key::pace);
}
