#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SendFlow.h"
#include "rtmfp_message.h"
#include "tests/rtmfp/RtmfpTestSupport.h"

using namespace rtmfplib;

namespace {

class SendFlowRig : public testing::Test {
protected:
    SendFlow& flow(std::int32_t kind = 130, std::uint64_t associated = invalid_sequence()) {
        flow_params p;
        p.sid = 2;
        p.flow_id = 5;
        p.metadata_kind = &kind;
        p.associated_flow_id = associated;
        made_ = std::make_unique<SendFlow>(p, clock_);
        return *made_;
    }
    Message* message(std::size_t size, std::uint32_t id = 0) {
        Message* m = Message::create(id);
        m->resize(size);
        for (std::size_t i = 0; i < size; ++i) m->buffer()[i] = static_cast<std::uint8_t>(i);
        return m;
    }
    // The next chunk as the first of a packet of the given room.
    chunk::user_data next(SendFlow& f, std::int32_t want = SendFlow::chunk_filled, std::uint32_t room = 1200) {
        chunk::user_data u;
        EXPECT_TRUE(f.has_output(true));
        EXPECT_EQ(f.next_chunk(room, true, u), want);
        return u;
    }
    static chunk::ack ack(std::uint64_t cumulative, std::vector<std::uint64_t> received = {},
                          std::uint32_t blocks = 64) {
        chunk::ack a;
        a.flow_id = 5;
        a.buffer_blocks = blocks;
        a.cumulative_ack = cumulative;
        a.received = std::move(received);
        return a;
    }

    rtmfptest::ManualClock clock_;
    impl::ccc::v1 congestion_;
    std::unique_ptr<SendFlow> made_;
};

}  // namespace

TEST_F(SendFlowRig, AOneByteMessageOnAFreshFlowIsOneWholeFragmentWithItsOptions) {
    SendFlow& f = flow(130, 9);
    f.enqueue(message(1));
    const chunk::user_data u = next(f);
    EXPECT_EQ(u.sequence, 1u);
    EXPECT_EQ(u.fsn_offset, 1u);
    EXPECT_EQ(u.fragment_control, 0);
    EXPECT_EQ(u.data_length, 1u);
    EXPECT_TRUE(u.has_options);
    EXPECT_EQ(u.option_flags, chunk::user_data::metadata_present | chunk::user_data::return_flow_present);
    EXPECT_EQ(u.metadata, (std::vector<std::uint8_t>{0x54, 0x43, 0x04, 0xFA, 0x89, 0x00}));
    EXPECT_EQ(u.return_flow_id, 9u);
    EXPECT_FALSE(u.final);
}

TEST_F(SendFlowRig, ALargeMessageIsCutFirstMiddleLastAndOptionsStopOnceTheFirstIsAcknowledged) {
    SendFlow& f = flow();
    f.enqueue(message(3000));
    std::vector<int> controls;
    std::vector<bool> options;
    std::uint32_t bytes = 0;
    for (int i = 0; i < 2; ++i) {
        const chunk::user_data u = next(f, SendFlow::chunk_filled, 1000);
        controls.push_back(u.fragment_control);
        options.push_back(u.has_options);
        bytes += u.data_length;
    }
    f.on_ack(ack(1), &congestion_);
    while (f.has_output(false)) {
        chunk::user_data u;
        ASSERT_EQ(f.next_chunk(1000, true, u), SendFlow::chunk_filled);
        controls.push_back(u.fragment_control);
        options.push_back(u.has_options);
        bytes += u.data_length;
    }
    EXPECT_EQ(bytes, 3000u);
    ASSERT_GE(controls.size(), 4u);
    EXPECT_EQ(controls.front(), 1);
    EXPECT_EQ(controls.back(), 2);
    for (std::size_t i = 1; i + 1 < controls.size(); ++i) EXPECT_EQ(controls[i], 3);
    EXPECT_TRUE(options[0] && options[1]) << "options ride while nothing is acknowledged";
    for (std::size_t i = 2; i < options.size(); ++i) EXPECT_FALSE(options[i]);
}

TEST_F(SendFlowRig, AFragmentSkippedByThreeAcknowledgementsIsSentAgainOnceAndCountsOneLoss) {
    SendFlow& f = flow();
    for (int i = 0; i < 4; ++i) f.enqueue(message(10, i));
    for (int i = 0; i < 4; ++i) next(f);
    f.on_ack(ack(0, {2}), &congestion_);
    f.on_ack(ack(0, {2, 3}), &congestion_);
    EXPECT_FALSE(f.has_output(false));
    f.on_ack(ack(0, {2, 3, 4}), &congestion_);
    EXPECT_EQ(congestion_.threshold(), 2u) << "two acknowledgements of one packet grew the window to 3, then one loss";
    ASSERT_TRUE(f.has_output(false));
    const chunk::user_data again = next(f);
    EXPECT_EQ(again.sequence, 1u);
    EXPECT_EQ(f.fragments()[0].state, fragment_state::in_flight);
    // Acknowledgements that left before it went out again cannot have seen
    // it: they do not send it a third time.
    for (int i = 0; i < 3; ++i) f.on_ack(ack(0, {2, 3, 4}), &congestion_);
    EXPECT_EQ(f.fragments()[0].state, fragment_state::in_flight);
    EXPECT_FALSE(f.has_output(false));
    f.on_ack(ack(4), &congestion_);
    EXPECT_TRUE(f.is_idle());
    EXPECT_EQ(f.completions().size(), 4u);
    for (const auto& c : f.completions()) EXPECT_EQ(c.result, 0u);
}

// Three acknowledgements of later fragments send a fragment again at once,
// as the far end may never have it. Whether it tells of congestion depends on
// its age: a path seen holding packets back 50 ms can still deliver a
// fragment sent 10 ms ago, and cutting the window for every such fragment
// made a relay that only holds back cost ten times the time.
TEST_F(SendFlowRig, ASkippedFragmentYoungerThanTheLateAllowanceIsSentAgainWithoutCuttingTheWindow) {
    struct Case {
        std::uint32_t late_allowance_ms;
        bool cut;
    };
    for (const Case c : {Case{0, true}, Case{9, true}, Case{10, true}, Case{11, false}, Case{50, false}}) {
        SendFlow& f = flow();
        impl::ccc::v1 congestion;
        for (int i = 0; i < 4; ++i) f.enqueue(message(10, i));
        for (int i = 0; i < 4; ++i) next(f);
        clock_.advance_ms(10);
        for (const auto& received : {std::vector<std::uint64_t>{2}, {2, 3}, {2, 3, 4}})
            f.on_ack(ack(0, received), &congestion, c.late_allowance_ms);
        EXPECT_EQ(congestion.threshold() != impl::ccc::v1::initial_threshold, c.cut) << c.late_allowance_ms;
        ASSERT_TRUE(f.has_output(false)) << c.late_allowance_ms;
        EXPECT_EQ(next(f).sequence, 1u) << "sent again either way";
    }
}

// A full queue on the path drops every datagram that reaches it while it is
// full: a run of four fragments missing together cuts the window however
// young they are, while up to three may be datagrams held back.
TEST_F(SendFlowRig, ARunOfFourYoungFragmentsMissingTogetherCutsTheWindow) {
    for (const std::uint64_t missing : {1, 3, 4, 6}) {
        SendFlow& f = flow();
        impl::ccc::v1 congestion;
        const std::uint64_t total = missing + 3;
        for (std::uint64_t i = 0; i < total; ++i) f.enqueue(message(10, static_cast<std::uint32_t>(i)));
        for (std::uint64_t i = 0; i < total; ++i) next(f);
        std::vector<std::uint64_t> received;
        for (std::uint64_t s = missing + 1; s <= total; ++s) {
            received.push_back(s);
            f.on_ack(ack(0, received), &congestion, 50);
        }
        EXPECT_EQ(congestion.threshold() != impl::ccc::v1::initial_threshold, missing >= 4) << missing;
        EXPECT_EQ(next(f).sequence, 1u) << "sent again either way";
    }
}

// A lost tail has no later fragments to show it missing. The probe sends the
// newest fragment in flight again; once the far end answers it, the older
// ones still missing go again at once, not after three acknowledgements.
TEST_F(SendFlowRig, AnAnsweredProbeSendsAgainWhatWentBeforeItAndIsStillMissing) {
    SendFlow& f = flow();
    for (int i = 0; i < 5; ++i) f.enqueue(message(10, i));
    for (int i = 0; i < 5; ++i) next(f);
    f.on_ack(ack(2), &congestion_);
    ASSERT_TRUE(f.probe_tail());
    ASSERT_TRUE(f.has_output(false));
    EXPECT_EQ(next(f).sequence, 5u) << "the newest fragment in flight";
    EXPECT_FALSE(f.has_output(false));
    f.on_ack(ack(2, {5}), &congestion_);
    ASSERT_TRUE(f.has_output(false));
    EXPECT_EQ(next(f).sequence, 3u);
    EXPECT_EQ(next(f).sequence, 4u);
    f.on_ack(ack(5), &congestion_);
    EXPECT_TRUE(f.is_idle());
    EXPECT_FALSE(f.probe_tail()) << "nothing in flight";
}

TEST_F(SendFlowRig, AWindowOfZeroBlocksDataButNotTheFinalFragment) {
    SendFlow& f = flow();
    f.enqueue(message(10));
    next(f);
    f.on_ack(ack(1, {}, 0), &congestion_);
    EXPECT_EQ(f.window_bytes(), 0u);
    f.enqueue(message(10));
    next(f, SendFlow::window_full);
    f.on_ack(ack(1, {}, 1), &congestion_);
    next(f);
    f.close(false);
    f.on_ack(ack(2, {}, 0), &congestion_);
    const chunk::user_data last = next(f);
    EXPECT_TRUE(last.abandon);
    EXPECT_TRUE(last.final);
    EXPECT_EQ(last.data_length, 0u);
}

TEST_F(SendFlowRig, ClosingReachesLingerWhetherTheLastFragmentWentOutOrNot) {
    struct row {
        const char* what;
        // Messages written before the close, and whether the last fragment
        // is still unsent (the window was full) at the close.
        int messages;
        bool last_unsent;
        std::uint64_t final_sequence;
    };
    const row rows[] = {
        {"nothing written", 0, false, 1},
        {"all sent", 1, false, 2},
        {"last fragment cut but unsent", 1, true, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        SendFlow& f = flow();
        if (r.messages) {
            f.enqueue(message(10));
            if (r.last_unsent) {
                f.on_ack(ack(0, {}, 0), &congestion_);
                next(f, SendFlow::window_full);
            } else {
                next(f);
            }
        }
        f.close(false);
        EXPECT_EQ(f.state(), S_FLOW_CLOSING);
        EXPECT_EQ(f.final_seq(), r.final_sequence);
        f.on_ack(ack(0, {}, 64), &congestion_);
        std::uint64_t last_sent = 0;
        while (f.has_output(false)) {
            chunk::user_data u;
            ASSERT_EQ(f.next_chunk(1200, true, u), SendFlow::chunk_filled);
            last_sent = u.sequence;
            EXPECT_EQ(u.final, u.sequence == r.final_sequence);
        }
        EXPECT_EQ(last_sent, r.final_sequence);
        f.on_ack(ack(r.final_sequence), &congestion_);
        EXPECT_EQ(f.state(), S_FLOW_LINGER);
        EXPECT_EQ(f.timer_remaining_ms(), SendFlow::linger_ms);
    }
}

TEST_F(SendFlowRig, AnExceptionReportAbandonsWhatIsQueuedAndStillSendsTheFinalFragment) {
    SendFlow& f = flow();
    f.enqueue(message(5000, 1));
    next(f);
    f.enqueue(message(10, 2));
    f.enqueue(message(10, 3));
    f.exception_close(7);
    EXPECT_TRUE(f.is_exception_closed());
    EXPECT_EQ(f.exception_code(), 7);
    std::vector<std::uint32_t> results;
    for (const auto& c : f.completions()) results.push_back(c.result);
    EXPECT_EQ(results, (std::vector<std::uint32_t>{4, 4, 4}));
    // The far end still lags behind the abandoned fragment: the final
    // fragment tells it how far to move on.
    const chunk::user_data last = next(f);
    EXPECT_TRUE(last.final && last.abandon);
    EXPECT_EQ(last.sequence, 2u);
    EXPECT_EQ(last.fsn_offset, 1u);
    f.exception_close(9);
    EXPECT_EQ(f.state(), S_FLOW_CLOSING) << "a second report changes no state";
}

TEST_F(SendFlowRig, AnAcknowledgementBeyondTheSettledFragmentsIsIgnoredWhenOlder) {
    SendFlow& f = flow();
    for (int i = 0; i < 3; ++i) f.enqueue(message(10, i));
    for (int i = 0; i < 3; ++i) next(f);
    f.on_ack(ack(2), &congestion_);
    EXPECT_EQ(f.cumulative_ack(), 2u);
    f.on_ack(ack(1, {}, 0), &congestion_);
    EXPECT_EQ(f.cumulative_ack(), 2u);
    EXPECT_EQ(f.window_bytes(), 64u * 1024) << "an older acknowledgement changes nothing";
    EXPECT_EQ(f.highest_sequence(), 3u);
}

// The far end's buffer holds what is in flight, not only what was sent since
// its last acknowledgement: a window reset by each acknowledgement let a
// sender put twice the buffer on the way to a slow reader.
TEST_F(SendFlowRig, TheFarEndsBufferBoundsTheBytesInFlight) {
    SendFlow& f = flow();
    for (int i = 0; i < 6; ++i) f.enqueue(message(1000, i));
    f.on_ack(ack(0, {}, 2), &congestion_);
    next(f);
    next(f);
    next(f, SendFlow::window_full);
    EXPECT_EQ(f.in_flight().bytes, 2000u);
    f.on_ack(ack(1, {}, 2), &congestion_);
    next(f);
    // 1000 bytes came back: room for one more, not two.
    next(f, SendFlow::window_full);
    // A buffer smaller than one fragment still takes one at a time.
    f.on_ack(ack(3, {}, 1), &congestion_);
    next(f);
    next(f, SendFlow::window_full);
}

// New fragments are cut to the room the far end advertised, but never below
// one of its blocks; what is in flight never passes that room.
TEST_F(SendFlowRig, NewFragmentsAreCutToTheFarEndsRoomAndNeverPassIt) {
    for (const std::uint32_t blocks : {1u, 2u, 3u, 7u}) {
        SendFlow& f = flow();
        f.enqueue(message(20000));
        f.on_ack(ack(0, {}, blocks), &congestion_);
        std::uint32_t sent = 0;
        for (;;) {
            chunk::user_data u;
            ASSERT_TRUE(f.has_output(false));
            const std::int32_t result = f.next_chunk(1200, true, u);
            if (result == SendFlow::window_full) break;
            ASSERT_EQ(result, SendFlow::chunk_filled) << blocks;
            sent += u.data_length;
            EXPECT_LE(f.in_flight().bytes, blocks * 1024u) << blocks;
        }
        EXPECT_GT(sent + 1024, blocks * 1024u) << "less than a block of the room left unused: " << blocks;
    }
}

// What is in flight is counted from the fragments, so time-outs, losses and
// late acknowledgements of fragments already marked for sending again can
// never leave the count above or below what is really on the way.
TEST_F(SendFlowRig, InFlightCountsEachFragmentOnceThroughLossesTimeOutsAndLateAcknowledgements) {
    SendFlow& f = flow();
    for (int i = 0; i < 5; ++i) f.enqueue(message(10, i));
    for (int i = 0; i < 5; ++i) next(f);
    EXPECT_EQ(f.in_flight().packets, 5u);
    f.on_ack(ack(0, {2}), &congestion_);
    f.on_ack(ack(0, {2, 3}), &congestion_);
    f.on_ack(ack(0, {2, 3, 4}), &congestion_);
    EXPECT_EQ(f.in_flight().packets, 1u) << "three acknowledged, one taken for lost";
    EXPECT_TRUE(f.on_timeout());
    EXPECT_EQ(f.in_flight().packets, 0u);
    f.on_ack(ack(4), &congestion_);
    EXPECT_EQ(f.in_flight().packets, 0u) << "the late acknowledgement found nothing in flight to take back";
    next(f);
    EXPECT_EQ(f.in_flight().packets, 1u);
    EXPECT_EQ(f.in_flight().bytes, 10u);
    f.on_ack(ack(5), &congestion_);
    EXPECT_EQ(f.in_flight().packets, 0u);
    EXPECT_EQ(f.in_flight().bytes, 0u);
    EXPECT_TRUE(f.is_idle());
}
