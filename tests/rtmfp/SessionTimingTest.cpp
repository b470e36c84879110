#include <gtest/gtest.h>

#include <cstdint>

#include "OpenSession.h"
#include "tests/rtmfp/RtmfpTestSupport.h"

namespace {

using rtmfplib::OpenSession;
using rtmfplib::packet_header;

packet_header echo_of(std::uint16_t tick) {
    packet_header header;
    header.has_timestamp_echo = true;
    header.timestamp_echo = tick;
    return header;
}

packet_header timestamp_of(std::uint16_t tick) {
    packet_header header;
    header.has_timestamp = true;
    header.timestamp = tick;
    return header;
}

struct SessionTiming : ::testing::Test {
    rtmfptest::ManualClock clock;
    OpenSession session{4, true, {}, clock};

    // The first packet sent carries the timestamp that echoes may answer.
    void send_first_timestamp() {
        packet_header header;
        session.prepare_header(header);
    }
};

TEST_F(SessionTiming, RetransmissionTimeoutFollowsTheRoundTripSamples) {
    EXPECT_EQ(session.erto(), 450u);
    EXPECT_EQ(session.srtt(), -1);
    // Before this end sent its first timestamp, an echo says nothing.
    clock.advance_ms(400);
    session.on_packet_header(echo_of(static_cast<std::uint16_t>(session.tick() - 25)));
    EXPECT_EQ(session.erto(), 450u);

    send_first_timestamp();
    clock.advance_ms(400);
    session.on_packet_header(echo_of(static_cast<std::uint16_t>(session.tick() - 25)));
    EXPECT_EQ(session.rtt(), 100u);
    EXPECT_EQ(session.srtt(), 100);
    EXPECT_EQ(session.rttvar(), 50u);
    EXPECT_EQ(session.erto(), 500u);

    clock.advance_ms(400);
    const auto echo = static_cast<std::uint16_t>(session.tick() - 50);
    session.on_packet_header(echo_of(echo));
    EXPECT_EQ(session.rttvar(), 62u);
    EXPECT_EQ(session.srtt(), 112);
    EXPECT_EQ(session.erto(), 560u);

    // The same echo again is no new sample.
    clock.advance_ms(400);
    session.on_packet_header(echo_of(echo));
    EXPECT_EQ(session.erto(), 560u);
}

TEST_F(SessionTiming, AnEchoFromTheFutureIsDroppedAndTheNextPacketCarriesATimestamp) {
    send_first_timestamp();
    clock.advance_ms(100);
    session.on_packet_header(echo_of(static_cast<std::uint16_t>(session.tick() + 10)));
    EXPECT_EQ(session.erto(), 450u);
    // Echoes are ignored until a timestamp has gone again.
    session.on_packet_header(echo_of(static_cast<std::uint16_t>(session.tick() - 5)));
    EXPECT_EQ(session.erto(), 450u);
    packet_header header;
    session.prepare_header(header);
    EXPECT_TRUE(header.has_timestamp);
}

TEST_F(SessionTiming, ControlPacketsOmitARepeatedTimestampFlowPacketsNever) {
    packet_header first;
    packet_header second;
    packet_header flow;
    session.prepare_header(first);
    session.prepare_header(second);
    session.fill_header(flow);
    EXPECT_TRUE(first.has_timestamp);
    EXPECT_FALSE(second.has_timestamp);
    EXPECT_TRUE(flow.has_timestamp);
    EXPECT_EQ(first.mode, 1);
    clock.advance_ms(4);
    packet_header later;
    session.prepare_header(later);
    EXPECT_TRUE(later.has_timestamp);
}

TEST_F(SessionTiming, EchoingStopsWhenNoTimestampArrivedFor128001Ms) {
    send_first_timestamp();
    session.on_packet_header(timestamp_of(1000));
    clock.advance_ms(128000);
    packet_header recent;
    session.prepare_header(recent);
    ASSERT_TRUE(recent.has_timestamp_echo);
    EXPECT_EQ(recent.timestamp_echo, static_cast<std::uint16_t>(1000 + 128000 / 4));

    clock.advance_ms(1);
    packet_header stale;
    session.prepare_header(stale);
    EXPECT_FALSE(stale.has_timestamp_echo);
    clock.advance_ms(8);
    packet_header still_stale;
    session.prepare_header(still_stale);
    EXPECT_FALSE(still_stale.has_timestamp_echo);

    session.on_packet_header(timestamp_of(2000));
    clock.advance_ms(8);
    packet_header fresh;
    session.prepare_header(fresh);
    ASSERT_TRUE(fresh.has_timestamp_echo);
    EXPECT_EQ(fresh.timestamp_echo, 2002);
    // Flow and acknowledgement packets echo every time, not only when the
    // echo moved on.
    for (int i = 0; i < 2; ++i) {
        packet_header flow;
        session.fill_header(flow);
        ASSERT_TRUE(flow.has_timestamp_echo);
        EXPECT_EQ(flow.timestamp_echo, 2002);
    }
    clock.advance_ms(128001);
    packet_header flow;
    session.fill_header(flow);
    EXPECT_FALSE(flow.has_timestamp_echo);
}

TEST_F(SessionTiming, FlowPacketsEchoNothingBeforeATimestampCame) {
    packet_header flow;
    session.fill_header(flow);
    EXPECT_TRUE(flow.has_timestamp);
    EXPECT_FALSE(flow.has_timestamp_echo);
}

// A far end that answers with echoes: the time-out settles near the round
// trip it measures, within the bounds, whatever the path.
TEST_F(SessionTiming, RetransmissionTimeoutSettlesOnTheMeasuredRoundTripWithinItsBounds) {
    struct Case {
        std::uint32_t rtt_ms;
        std::uint32_t lowest;
        std::uint32_t highest;
    };
    for (const Case c : {Case{0, 250, 250}, Case{300, 500, 540}, Case{2000, 2200, 2300}, Case{20000, 10000, 10000}}) {
        OpenSession timed{4, true, {}, clock};
        packet_header flow;
        // Flow packets alone carry the timestamps the far end echoes.
        for (int i = 0; i < 40; ++i) {
            timed.fill_header(flow);
            const std::uint16_t sent = flow.timestamp;
            clock.advance_ms(c.rtt_ms + 4);
            timed.on_packet_header(echo_of(static_cast<std::uint16_t>(sent + 1)));
        }
        EXPECT_GE(timed.erto(), c.lowest) << c.rtt_ms;
        EXPECT_LE(timed.erto(), c.highest) << c.rtt_ms;
    }
}

// Round trips that all grow well past the least one measured tell of a queue
// on the path; a packet held back now and then raises single samples only,
// and tells how late this path delivers instead.
class PathSamples : public SessionTiming {
protected:
    void sample(std::uint32_t rtt_ms) {
        packet_header flow;
        session.fill_header(flow);
        clock.advance_ms(rtt_ms);
        session.on_packet_header(echo_of(flow.timestamp));
    }
};

TEST_F(PathSamples, RoundTripsThatAllGrowWellPastTheLeastOneMeanAQueue) {
    EXPECT_FALSE(session.path_queueing()) << "no sample yet";
    for (const std::uint32_t rtt_ms : {40u, 40u, 48u, 40u, 44u, 40u}) sample(rtt_ms);
    EXPECT_FALSE(session.path_queueing());
    EXPECT_EQ(session.least_rtt(), 40u);
    // A queue builds up from sample to sample, then stays.
    for (const std::uint32_t rtt_ms : {60u, 80u, 100u, 120u, 120u}) {
        sample(rtt_ms);
        EXPECT_FALSE(session.path_queueing()) << "one sample of the latest stays short: " << rtt_ms;
    }
    int samples = 0;
    while (!session.path_queueing() && samples < 10) {
        sample(120);
        ++samples;
    }
    EXPECT_TRUE(session.path_queueing()) << samples;
}

// A queue starting to build shows as the latest round trips all a little
// above the least, two timestamp steps at least: one step is jitter.
TEST_F(PathSamples, TheLatestRoundTripsAllTwoStepsAboveTheLeastMeanItIsRising) {
    for (int i = 0; i < 6; ++i) sample(40);
    for (const std::uint32_t rtt_ms : {44u, 44u, 44u, 44u, 44u, 44u}) sample(rtt_ms);
    EXPECT_FALSE(session.round_trip_rising()) << "one step";
    for (const std::uint32_t rtt_ms : {48u, 52u, 48u, 48u, 56u}) sample(rtt_ms);
    EXPECT_FALSE(session.round_trip_rising()) << "one of the latest six is still one step up";
    sample(48);
    EXPECT_TRUE(session.round_trip_rising());
    EXPECT_FALSE(session.path_queueing()) << "long before a queue counts as a loss";
}

TEST_F(PathSamples, ALateArrivalRaisesTheLateAllowanceAtOnceAndItShrinksSlowly) {
    for (int i = 0; i < 6; ++i) sample(4);
    EXPECT_LE(session.late_allowance_ms(), 8u) << "the timestamps' own steps";
    sample(20);
    EXPECT_FALSE(session.holds_back()) << "a busy machine's jitter";
    sample(104);
    EXPECT_TRUE(session.holds_back());
    EXPECT_FALSE(session.path_queueing());
    const std::uint32_t raised = session.late_allowance_ms();
    EXPECT_GE(raised, 100u);
    EXPECT_LE(raised, 108u);
    for (int i = 0; i < 10; ++i) sample(4);
    EXPECT_LT(session.late_allowance_ms(), raised);
    EXPECT_GT(session.late_allowance_ms(), raised / 2) << "ten samples later it still covers most of it";
    for (int i = 0; i < 1000; ++i) sample(4);
    EXPECT_LE(session.late_allowance_ms(), 8u) << "four seconds later, back to the steps alone";
    EXPECT_FALSE(session.holds_back());
}

TEST_F(SessionTiming, EveryAcceptedPacketKeepsTheSessionFromGoingIdle) {
    clock.advance_ms(119000);
    session.on_packet_header(packet_header{});
    clock.advance_ms(119000);
    EXPECT_FALSE(session.idle_due());
    EXPECT_TRUE(session.keepalive_due());
    session.restart_keepalive();
    EXPECT_FALSE(session.keepalive_due());
    clock.advance_ms(1000);
    EXPECT_TRUE(session.idle_due());
}

TEST(SessionlessHeader, IsStartupModeWithATimestamp) {
    packet_header header;
    header.has_timestamp_echo = true;
    rtmfplib::fill_sessionless_header(header);
    EXPECT_EQ(header.mode, 3);
    EXPECT_TRUE(header.has_timestamp);
    EXPECT_FALSE(header.has_timestamp_echo);
}

}  // namespace

// The stack reads its clock once per turn. A timestamp that arrives late in
// a long turn (a loaded machine) is dated when it arrived, not when the turn
// began, so the echo never runs ahead of the far end's clock.
TEST(SessionTimingTurns, AnEchoCountsOnlyTheTimeSinceTheTimestampReallyArrived) {
    rtmfptest::ManualClock base;
    rtmfplib::impl::turn_clock clock(base);
    OpenSession session{4, true, {}, clock};
    {
        rtmfplib::impl::turn_clock::turn turn(clock);
        base.advance_ms(10);  // the turn runs long; the timestamp comes at its end
        session.on_packet_header(timestamp_of(500));
    }
    base.advance_ms(2);
    rtmfplib::impl::turn_clock::turn turn(clock);
    packet_header flow;
    session.fill_header(flow);
    ASSERT_TRUE(flow.has_timestamp_echo);
    EXPECT_EQ(flow.timestamp_echo, 500);  // 2 ms since it came: less than one tick
}
