#include <gtest/gtest.h>

#include <vector>

#include "RecvFlow.h"
#include "Session.h"
#include "byte_writer.h"
#include "chunk_records.h"
#include "delayed_ack.h"
#include "flow_stages.h"
#include "rtmfp_collection.h"
#include "rtmfp_generate.h"
#include "session_state.h"
#include "tests/rtmfp/RtmfpTestSupport.h"

using namespace rtmfplib;

namespace {

using due = impl::delayed_ack::due_result;

constexpr std::int64_t ms_ns = 1000000;

TEST(DelayedAck, DeadlinesThatOnlyMoveLaterReuseTheWaitingEntry) {
    impl::delayed_ack ack;
    EXPECT_TRUE(ack.want_by(100 * ms_ns));
    ack.acknowledged();
    for (std::int64_t at = 110; at < 200; at += 10) {
        EXPECT_FALSE(ack.want_by(at * ms_ns)) << at;
        ack.acknowledged();
    }
    std::int32_t remaining = 0;
    // Nothing wants it any more when it comes due.
    EXPECT_EQ(ack.due(100 * ms_ns, remaining), due::drop);
    // Gone from the stage: the next deadline needs a new entry.
    EXPECT_TRUE(ack.want_by(300 * ms_ns));
}

TEST(DelayedAck, AnEntryDueEarlyWaitsForTheRestAndAnEarlierDeadlinePostsAnother) {
    impl::delayed_ack ack;
    ASSERT_TRUE(ack.want_by(100 * ms_ns));
    ack.acknowledged();
    ASSERT_FALSE(ack.want_by(180 * ms_ns));
    std::int32_t remaining = 0;
    ASSERT_EQ(ack.due(100 * ms_ns, remaining), due::wait_again);
    EXPECT_EQ(remaining, 80);
    // Waiting again until 180: a deadline before that cannot wait for it.
    EXPECT_TRUE(ack.want_by(150 * ms_ns));
    EXPECT_EQ(ack.due(150 * ms_ns, remaining), due::acknowledge);
    EXPECT_FALSE(ack.wanted());
}

// The receive stage on one open session, with acknowledgements written by
// the real merge stage; the entries it posts to the timer stage are kept for
// the test to count and hand to the timer's manager stage.
class DelayedAckRig : public testing::Test {
protected:
    DelayedAckRig() {
        Session::options o;
        o.sid = 4;
        session_ = &sessions_.add(std::make_unique<Session>(o, clock_));
        session_->set_state(S_OPEN);
        handler_t::connect(receive_.ack_out, ack_tasks_, merge_.ctrl_in);
        handler_t::connect(manager_.ack_out, ack_tasks_, merge_.ctrl_in);
        merge_.packet_out.bind_as_outqueue(written_);
        receive_.timeout_out.bind_as_outqueue(posted_);
        manager_.again_out.bind_as_outqueue(posted_);
        receive_.outret_out.bind_as_outqueue(outret_);
        receive_.linger_out.bind_as_outqueue(linger_);
        receive_.rest_out.bind_as_outqueue(rest_);
    }
    ~DelayedAckRig() override {
        for (auto* q : {&posted_, &held_}) drain(*q);
        drain(written_);
        drain(outret_);
    }

    template <class Q>
    static std::size_t drain(Q& q) {
        return rtmfptest::drain(q);
    }

    // One packet with one whole ten-byte message of flow 5.
    void receive(std::uint64_t sequence) {
        task::workdata_in* p = packets_.allocator().alloc();
        p->session = counted_ref<impl::packet_session>(sessions_.ref(*session_));
        byte_writer w = generate::packet_writer(p->data.data(), 0, false);
        byte_writer body = generate::chunk_body_writer(w);
        chunk::user_data u;
        u.flow_id = 5;
        u.sequence = sequence;
        u.fsn_offset = 1;
        const std::uint8_t bytes[10] = {};
        u.data = bytes;
        u.data_length = sizeof bytes;
        generate::put_user_data(body, u, false);
        generate::close_chunk(w, chunk::type_user_data, body);
        p->length = w.written();
        p->parse_current = p->data.data() + 2;
        p->parse_end = p->data.data() + p->length;
        packets_.push(p);
        receive_.packet_in.handle_all(packets_);
        drain(outret_);
        // The stage keeps the entries it was given, as the timer stage does.
        while (auto* t = posted_.pop()) held_.push(t);
    }

    // Hands the held entries to the manager stage; returns how many it held
    // again.
    std::size_t expire_held() {
        while (auto* t = held_.pop()) due_.push(t);
        manager_.due_in.handle_all(due_);
        std::size_t again = 0;
        while (auto* t = posted_.pop()) {
            held_.push(t);
            ++again;
        }
        return again;
    }

    rtmfptest::ManualClock clock_;
    collect::shadow_collection<Session> sessions_;
    Session* session_ = nullptr;
    impl::Flow_RecvHandler receive_;
    impl::RecvFlow_Merge_Handler merge_;
    impl::Flows_Timeout_Manage_Handler manager_;
    impl::queue_st::cache_queue_alloc_singlethread_t<task::workdata_in> packet_pool_;
    impl::cache_queue_singlethread_t<task::workdata_in> packets_{packet_pool_};
    impl::cache_queue_singlethread_t<task::workdata_in> rest_{packet_pool_};
    impl::queue_st::cache_queue_alloc_singlethread_t<task::workdata_out> out_pool_;
    impl::cache_queue_singlethread_t<task::workdata_out> written_{out_pool_};
    impl::cache_queue_singlethread_t<task::flowctrl_out> ack_tasks_;
    impl::queue_st::cache_queue_alloc_singlethread_t<task::delay_hosting> delay_pool_;
    impl::cache_queue_singlethread_t<task::delay_hosting> posted_{delay_pool_};
    impl::cache_queue_singlethread_t<task::delay_hosting> held_{delay_pool_};
    impl::cache_queue_singlethread_t<task::delay_hosting> due_{delay_pool_};
    impl::cache_queue_singlethread_t<task::delay_hosting> linger_{delay_pool_};
    impl::cache_queue_singlethread_t<task::flow_outret> outret_;
};

TEST_F(DelayedAckRig, AStreamOfPacketsKeepsOneTimerEntryAndEveryPairIsAcknowledgedAtOnce) {
    for (std::uint64_t s = 1; s <= 400; ++s) {
        receive(s);
        clock_.advance_ms(1);
    }
    EXPECT_EQ(drain(written_), 200u);
    // The entry posted for the first packet still serves the last one.
    std::size_t held = 0;
    for (auto* t = held_.pop(); t; t = held_.pop()) {
        ++held;
        due_.push(t);
    }
    EXPECT_EQ(held, 1u);
    while (auto* t = due_.pop()) held_.push(t);
}

TEST_F(DelayedAckRig, ALonePacketIsAcknowledgedAtItsDeadlineEvenWhenTheEntryWasPostedEarlier) {
    receive(1);
    receive(2);
    ASSERT_EQ(drain(written_), 1u);
    clock_.advance_ms(100);
    // The first packet of the next pair: its deadline is 100 ms after the
    // waiting entry's.
    receive(3);
    clock_.advance_ms(125);
    ASSERT_EQ(expire_held(), 1u) << "the entry came early and waits for the rest";
    EXPECT_EQ(drain(written_), 0u);
    clock_.advance_ms(100);
    EXPECT_EQ(expire_held(), 0u);
    EXPECT_EQ(drain(written_), 1u) << "the lone packet is acknowledged at its deadline";
}

TEST_F(DelayedAckRig, AnEntryThatComesDueAfterTheAcknowledgementsWentWritesNothing) {
    receive(1);
    receive(2);
    ASSERT_EQ(drain(written_), 1u);
    clock_.advance_ms(300);
    EXPECT_EQ(expire_held(), 0u);
    EXPECT_EQ(drain(written_), 0u);
    // The next lone packet posts a new entry, acknowledged when it is due.
    receive(3);
    clock_.advance_ms(300);
    EXPECT_EQ(expire_held(), 0u);
    EXPECT_EQ(drain(written_), 1u);
}

}  // namespace
