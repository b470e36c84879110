#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecvFlow.h"
#include "rtmfp_message.h"
#include "tests/rtmfp/RtmfpTestSupport.h"

using namespace rtmfplib;

namespace {

class RecvFlowRig : public testing::Test {
protected:
    RecvFlowRig() {
        flow_params p;
        p.sid = 3;
        p.flow_id = 4;
        flow_ = std::make_unique<RecvFlow>(p, clock_);
    }

    // A fragment as a sender whose forward sequence number is `forward`
    // sends it.
    void receive(std::uint64_t sequence, std::uint8_t control, const std::string& data = "x", std::uint64_t forward = 0,
                 bool final = false) {
        chunk::user_data u;
        u.flow_id = 4;
        u.sequence = sequence;
        u.fsn_offset = static_cast<std::uint32_t>(sequence - forward);
        u.fragment_control = control;
        u.final = final;
        u.data = reinterpret_cast<const std::uint8_t*>(data.data());
        u.data_length = static_cast<std::uint32_t>(data.size());
        flow_->on_user_data(u);
    }
    prepared_ack taken() {
        prepared_ack a;
        EXPECT_TRUE(flow_->take_ack(a));
        return a;
    }
    std::string read() {
        Message* m = Message::create();
        std::string text;
        if (flow_->read_message(*m)) text.assign(reinterpret_cast<const char*>(m->data()), m->size());
        m->release();
        return text;
    }

    rtmfptest::ManualClock clock_;
    std::unique_ptr<RecvFlow> flow_;
};

}  // namespace

TEST_F(RecvFlowRig, FragmentsOneThreeTwoAcknowledgeTheGapAtOnceAndThenTheWholeMessage) {
    receive(1, 1, "ab");
    EXPECT_FALSE(flow_->ack_now());
    EXPECT_FALSE(flow_->has_message());
    receive(3, 2, "ef");
    EXPECT_TRUE(flow_->ack_now());
    prepared_ack a = taken();
    EXPECT_EQ(a.body.cumulative_ack, 1u);
    EXPECT_EQ(a.body.received, std::vector<std::uint64_t>{3});
    receive(2, 3, "cd");
    EXPECT_TRUE(flow_->ack_now());
    a = taken();
    EXPECT_EQ(a.body.cumulative_ack, 3u);
    EXPECT_TRUE(a.body.received.empty());
    EXPECT_EQ(a.body.buffer_blocks, RecvFlow::capacity - 3);
    ASSERT_TRUE(flow_->has_message());
    EXPECT_TRUE(flow_->first_message());
    EXPECT_EQ(read(), "abcdef");
    EXPECT_FALSE(flow_->first_message());
    EXPECT_EQ(flow_->entries(), 0u) << "the list empties with its last message";
}

TEST_F(RecvFlowRig, AForwardSequenceNumberAheadAbandonsWhatIsMissingBelowIt) {
    receive(5, 0, "five", 4);
    EXPECT_EQ(flow_->next_seq(), 6u);
    EXPECT_EQ(read(), "five");
    // Fragment 6 of a two-fragment message is lost and the sender gives the
    // message up: 8 arrives with the forward sequence number 7.
    receive(7, 2, "x", 5);
    receive(8, 0, "eight", 7);
    EXPECT_EQ(flow_->next_seq(), 9u);
    EXPECT_EQ(read(), "eight") << "the message that lost a fragment is never delivered";
    EXPECT_FALSE(flow_->has_message());
}

TEST_F(RecvFlowRig, DuplicatesForceAnAcknowledgementAndAreNotDeliveredTwice) {
    receive(1, 1, "a");
    receive(1, 1, "a");
    EXPECT_TRUE(flow_->ack_now());
    receive(2, 2, "b");
    EXPECT_EQ(read(), "ab");
    receive(2, 2, "b");
    EXPECT_TRUE(flow_->ack_now());
    EXPECT_FALSE(flow_->has_message());
}

TEST_F(RecvFlowRig, AFinalFragmentLingersOnlyOnceEverythingBeforeItArrived) {
    receive(2, 2, "b", 0, true);
    EXPECT_EQ(flow_->state(), S_FLOW_OPEN);
    receive(1, 1, "a");
    EXPECT_EQ(flow_->state(), S_FLOW_LINGER);
    EXPECT_EQ(flow_->timer_remaining_ms(), RecvFlow::linger_ms);
    EXPECT_EQ(read(), "ab");
}

TEST_F(RecvFlowRig, AnUnknownMandatoryOptionRefusesTheFlowAndItsReportGoesWithTheNextAcknowledgement) {
    chunk::user_data u;
    u.flow_id = 4;
    u.sequence = 1;
    u.fsn_offset = 1;
    u.has_options = true;
    u.option_flags = chunk::user_data::mandatory_unknown;
    flow_->on_user_data(u);
    EXPECT_EQ(flow_->state(), S_FLOW_CLOSING);
    EXPECT_EQ(flow_->exception_code(), 0);
    EXPECT_FALSE(flow_->ack_now());
    EXPECT_TRUE(flow_->ack_prepared());
    receive(2, 0);
    EXPECT_TRUE(flow_->ack_now());
    EXPECT_EQ(taken().body.cumulative_ack, 2u);
    EXPECT_FALSE(flow_->has_message());
}

TEST_F(RecvFlowRig, AFragmentTooFarAheadRefusesTheFlowInsteadOfHoldingPlacesForIt) {
    struct row {
        const char* what;
        std::uint64_t sequence;
        std::uint64_t forward;
        bool refused;
    };
    const row rows[] = {
        {"the last place the list may hold", 2 + RecvFlow::capacity - 1, 1, false},
        {"one beyond", 2 + RecvFlow::capacity, 1, true},
        {"2^40 behind a flow at 1", std::uint64_t{1} << 40, 1, true},
        {"2^31 ahead of its forward sequence number", (std::uint64_t{1} << 31) + 5, 5, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        flow_params p;
        p.flow_id = 4;
        flow_ = std::make_unique<RecvFlow>(p, clock_);
        receive(1, 0, "a");
        ASSERT_EQ(read(), "a");
        receive(r.sequence, 0, "z", r.forward);
        EXPECT_EQ(flow_->state() == S_FLOW_CLOSING, r.refused);
        EXPECT_LE(flow_->entries(), std::size_t{RecvFlow::capacity});
    }
}

TEST_F(RecvFlowRig, AHugeSequenceNumberWithItsForwardNumberJustBelowTakesOnePlace) {
    receive(std::uint64_t{1} << 40, 0, "far", (std::uint64_t{1} << 40) - 1);
    EXPECT_EQ(flow_->state(), S_FLOW_OPEN);
    EXPECT_EQ(flow_->entries(), 1u);
    EXPECT_EQ(read(), "far");
}

TEST_F(RecvFlowRig, TheAcknowledgementListsWhatArrivedBeyondAGapAsRanges) {
    receive(1, 0);
    for (std::uint64_t s : {3, 4, 5, 9}) receive(s, 0);
    prepared_ack a = taken();
    EXPECT_EQ(a.body.cumulative_ack, 1u);
    EXPECT_EQ(a.body.received, (std::vector<std::uint64_t>{3, 4, 5, 9}));
    // Ranges, though a bitmap of 2..9 would take two bytes: holes 1,
    // present 3, holes 3, present 1 are four one-byte counts.
    EXPECT_EQ(a.size, vlu_size(4) + vlu_size(RecvFlow::capacity) + vlu_size(1) + 4);
}

// A stream that never lets the receive list run empty: each message is
// read while the first fragments of the next three already wait, so the
// list is only ever trimmed at its front, and the bytes still needed move
// whenever the flow's store is compacted. Every message still reads back as
// sent, out-of-order fragments included.
TEST_F(RecvFlowRig, MessagesReadBackIntactWhileTheListIsTrimmedAtItsFront) {
    const std::size_t fragment_bytes = 1000;
    const std::uint32_t messages = 6000;
    const std::uint32_t ahead = 3;
    auto fragment_text = [&](std::uint32_t message, int part) {
        return std::string(fragment_bytes, static_cast<char>('a' + (message * 3 + part) % 26)) +
               std::to_string(message) + "/" + std::to_string(part);
    };
    // Message i is fragments 3i+1 (first), 3i+2 (middle) and 3i+3 (last).
    auto send = [&](std::uint32_t message, int part) {
        static const std::uint8_t controls[] = {1, 3, 2};
        receive(std::uint64_t{message} * 3 + part + 1, controls[part], fragment_text(message, part));
    };
    for (std::uint32_t i = 0; i < ahead; ++i) send(i, 0);
    std::size_t trimmed_below_housekeeping = 0;
    for (std::uint32_t i = 0; i < messages; ++i) {
        if (i + ahead < messages) send(i + ahead, 0);
        // The last fragment comes before the middle one.
        send(i, 2);
        send(i, 1);
        ASSERT_TRUE(flow_->has_message()) << i;
        const std::string expected = fragment_text(i, 0) + fragment_text(i, 1) + fragment_text(i, 2);
        ASSERT_EQ(read(), expected) << "message " << i;
        if (flow_->entries() <= RecvFlow::housekeeping_at) ++trimmed_below_housekeeping;
    }
    EXPECT_GT(trimmed_below_housekeeping, messages / 2) << "the list was trimmed as it went";
    EXPECT_EQ(flow_->entries(), 0u);
}
