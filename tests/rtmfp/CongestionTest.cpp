#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <vector>

#include "Congestion_Control.h"

using rtmfplib::impl::ccc::v1;

namespace {

struct ccc_state {
    std::uint32_t window, credit, threshold;
    bool operator==(const ccc_state&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ccc_state& s) {
    return out << "window " << s.window << " credit " << s.credit << " threshold " << s.threshold;
}

ccc_state state_of(const v1& c) { return {c.window(), c.credit(), c.threshold()}; }

// A window reached from reset by acknowledgements alone, each of a whole
// window of packets.
v1 grown_to(std::uint32_t window) {
    v1 c;
    while (c.window() < window) c.on_ack(c.window());
    return c;
}

// A window grown on a path that has been watched long enough to have shown
// whether it holds datagrams back.
v1 watched_at(std::uint32_t window) {
    v1 c = grown_to(window);
    c.consume(v1::watched_packets);
    c.set_in_flight(0);
    return c;
}

// 140 / 1.414 = 99.0: one loss at 140 leaves a window of exactly 100.
v1 at_window_100() {
    v1 c = grown_to(140);
    c.on_loss();
    return c;
}

// A paced window grown to `window` in slow start, which a rising round trip
// then ended.
v1 paced_rising_at(std::uint32_t window) {
    v1 c;
    c.set_paced(true);
    while (c.window() < window) c.on_ack(std::min(c.window(), window - c.window()));
    c.on_round_trip_rising();
    return c;
}

// Windows after each of `rounds` acknowledgements of a whole window: one a
// round trip.
std::vector<std::uint32_t> windows_over(v1& c, int rounds) {
    std::vector<std::uint32_t> windows;
    for (int round = 0; round < rounds; ++round) {
        c.on_ack(c.window());
        windows.push_back(c.window());
    }
    return windows;
}

}  // namespace

// Each acknowledgement here covers a whole window: one round trip. Doubling
// on from 64 to 128 sent a round of 64 more than the far end had just taken
// in, past the 92 datagrams of a system's default socket queue; one packet a
// round trip on past it let a far end that kept up for a while drop 20 to 33
// at once when it stalled.
TEST(Congestion, RoundTripsDoubleTheWindowUpTo64ThenAddOnePacketEachTo96ThenEveryFourthUpTo256) {
    v1 c;
    std::vector<std::uint32_t> windows{c.window()};
    for (int i = 0; i < 720; ++i) {
        c.on_ack(c.window());
        windows.push_back(c.window());
    }
    std::vector<std::uint32_t> expected{1, 2, 4, 8, 16, 32, 64};
    for (std::uint32_t w = 65; w < 96; ++w) expected.push_back(w);
    for (std::uint32_t w = 96; w < 256; ++w) expected.insert(expected.end(), 4, w);
    while (expected.size() < windows.size()) expected.push_back(256);
    EXPECT_EQ(windows, expected);
}

// A paced window just above a threshold a time-out left near `window`: no
// loss has marked what the path carries.
v1 paced_above_threshold(std::uint32_t window) {
    v1 c;
    c.set_paced(true);
    while (c.window() < 2 * window) c.on_ack(std::min(c.window(), 2 * window - c.window()));
    c.on_timeout();
    while (c.window() < c.threshold()) c.on_ack(std::min(c.window(), c.threshold() - c.window()));
    return c;
}

// Paced, no window arrives as a burst. Slow start doubles the window to 128
// and from there grows it by at most 64 a round trip, so that its last round
// sends no more than that past what the path carries; it goes on to the
// paced cap of 1024 unless a loss, a queue or a rising round trip ends it.
// Past it the window grows by three fifths of a packet or of a hundredth of
// itself a round trip, whichever is more, and never by more: an eighth a
// round trip took the link from a TCP sender beside it and outran the path,
// and a packet a round trip with a cut to seven tenths still took more than
// half.
// A loss cuts as before. From then on the threshold is the loss's, paced or
// not; unpaced again, the cap is 256.
TEST(Congestion, PacedPastSlowStartTheWindowGrowsThreeFifthsOfAPacketOrOfAHundredthARoundTrip) {
    v1 c;
    c.set_paced(true);
    EXPECT_EQ(windows_over(c, 10), (std::vector<std::uint32_t>{2, 4, 8, 16, 32, 64, 128, 192, 256, 320}));
    c.on_round_trip_rising();
    EXPECT_EQ(c.threshold(), 320u) << "a rising round trip ends slow start";
    int rounds = 0;
    while (c.window() < v1::largest_paced_window) {
        const std::uint32_t before = c.window();
        c.on_ack(c.window());
        ASSERT_LE(c.window() - before, before * 3 / 500 + 1) << "round " << rounds;
        ++rounds;
    }
    EXPECT_GE(rounds, 190) << "growing from 320 to 1024 by three fifths of a hundredth a round trip takes 194";
    EXPECT_LE(rounds, 200);

    struct row {
        std::uint32_t window;
        std::uint32_t after_two_rounds;
    };
    for (const row r : {row{64, 66}, row{200, 203}, row{500, 507}}) {
        v1 above = paced_above_threshold(r.window);
        ASSERT_EQ(above.window(), r.window + 1);
        windows_over(above, 2);
        EXPECT_EQ(above.window(), r.after_two_rounds) << r.window;
    }

    v1 cut = paced_above_threshold(245);
    cut.on_loss();
    EXPECT_EQ(state_of(cut), (ccc_state{174, 174, 124}));
    rounds = 0;
    for (; cut.window() < 246; ++rounds) cut.on_ack(cut.window());
    EXPECT_GE(rounds, 55) << "back to the window cut at three fifths of a hundredth a round trip";
    EXPECT_LE(rounds, 62);
    cut.set_paced(false);
    EXPECT_EQ(cut.threshold(), 124u);

    v1 unpaced_again = paced_above_threshold(500);
    unpaced_again.set_paced(false);
    EXPECT_EQ(unpaced_again.window(), v1::largest_window);
    v1 untouched;
    untouched.set_paced(true);
    untouched.set_paced(false);
    EXPECT_EQ(untouched.threshold(), v1::initial_threshold);
}

// A rising round trip ends slow start where it is, without a cut; past slow
// start, or at a window of a few packets (a queue other traffic built), it
// changes nothing.
TEST(Congestion, ARisingRoundTripEndsSlowStartWithoutACut) {
    struct row {
        const char* what;
        std::function<v1()> start;
        ccc_state after;
    };
    const row rows[] = {
        {"in slow start", [] { return grown_to(32); }, {32, 32, 32}},
        {"at a few packets", [] { return grown_to(v1::queue_free_window); }, {8, 8, 64}},
        {"past slow start", [] { return grown_to(80); }, {80, 80, 64}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        v1 c = r.start();
        c.on_round_trip_rising();
        EXPECT_EQ(state_of(c), r.after);
    }
}

// A sender that grew by packets per acknowledgement above the threshold
// tripled its window every round trip and flooded a slow reader's queue
// before the round trip could tell.
TEST(Congestion, AboveTheThresholdSmallAcknowledgementsAddUpToOnePacketARoundTrip) {
    v1 c = grown_to(80);
    for (int i = 0; i < 79; ++i) c.on_ack(1);
    EXPECT_EQ(c.window(), 80u) << "one packet short of a window";
    c.on_ack(1);
    EXPECT_EQ(c.window(), 81u);
    for (int i = 0; i < 81; ++i) c.on_ack(1);
    EXPECT_EQ(c.window(), 82u);
}

TEST(Congestion, EachEventMovesWindowCreditAndThresholdAsTheTableSays) {
    struct row {
        const char* what;
        std::function<v1()> start;
        std::function<void(v1&)> event;
        ccc_state after;
    };
    const row rows[] = {
        {"reset", [] { return v1(); }, [](v1&) {}, {1, 1, 64}},
        {"loss at 140", [] { return grown_to(140); }, [](v1& c) { c.on_loss(); }, {100, 100, 71}},
        {"loss at 100 with the window in flight",
         at_window_100,
         [](v1& c) {
             c.consume(c.credit());
             c.on_loss();
         },
         {71, 0, 51}},
        {"a second report within the same round trip",
         at_window_100,
         [](v1& c) {
             c.consume(c.credit());
             c.on_loss();
             c.consume(30);
             c.on_loss();
         },
         {71, 0, 51}},
        {"a loss after the round trip of the last cut",
         at_window_100,
         [](v1& c) {
             c.consume(c.credit());
             c.on_loss();
             c.set_in_flight(0);
             c.consume(71);
             c.set_in_flight(0);
             c.consume(30);
             c.on_loss();
         },
         {51, 21, 36}},
        {"time-out at 100", at_window_100, [](v1& c) { c.on_timeout(); }, {1, 1, 51}},
        {"time-out with the window in flight",
         at_window_100,
         [](v1& c) {
             c.consume(100);
             c.on_timeout();
         },
         {1, 1, 51}},
        {"less than a window acknowledged above the threshold",
         [] { return grown_to(200); },
         [](v1& c) { c.on_ack(5); },
         {200, 200, 64}},
        {"a window acknowledged above the threshold",
         [] { return grown_to(80); },
         [](v1& c) {
             c.on_ack(60);
             c.on_ack(20);
         },
         {81, 81, 64}},
        {"past 96 before any loss, four windows acknowledged",
         [] { return grown_to(200); },
         [](v1& c) {
             c.on_ack(599);
             c.on_ack(200);
         },
         {200, 200, 64}},
        {"past 96 after a loss, one window acknowledged", at_window_100, [](v1& c) { c.on_ack(100); }, {101, 101, 71}},
        {"ack at 256 stays", [] { return grown_to(256); }, [](v1& c) { c.on_ack(5); }, {256, 256, 64}},
        {"slow start grows by the packets acknowledged",
         [] { return grown_to(8); },
         [](v1& c) { c.on_ack(3); },
         {11, 11, 64}},
        {"idle at 200 starts again from the restart window",
         [] { return grown_to(200); },
         [](v1& c) { c.on_idle(); },
         {v1::restart_window, v1::restart_window, 64}},
        {"a queue on the path cuts the window and holds it",
         at_window_100,
         [](v1& c) {
             c.on_queueing(true);
             c.on_ack(10);
         },
         {71, 71, 51}},
        {"a queue that lasts round after round is cut for once",
         at_window_100,
         [](v1& c) {
             c.consume(100);
             c.on_queueing(true);
             c.set_in_flight(0);
             c.consume(200);
             c.on_queueing(true);
         },
         {71, 0, 51}},
        {"the window grows again once the queue drained",
         at_window_100,
         [](v1& c) {
             c.on_queueing(true);
             c.on_queueing(false);
             c.on_ack(71);
         },
         {72, 72, 51}},
        {"a queue neither cuts nor holds a window of a few packets",
         [] { return grown_to(v1::queue_free_window); },
         [](v1& c) {
             c.on_queueing(true);
             c.on_ack(4);
         },
         {v1::queue_free_window + 4, v1::queue_free_window + 4, 64}},
        {"a queue still there when the window grew past a few packets cuts it",
         [] { return grown_to(v1::queue_free_window); },
         [](v1& c) {
             c.on_queueing(true);
             c.on_ack(8);
             c.on_queueing(true);
             c.on_ack(8);
         },
         {12, 12, 9}},
        {"idle below the restart window keeps the window",
         [] { return grown_to(4); },
         [](v1& c) { c.on_idle(); },
         {4, 4, 64}},
        // A rising round trip tells where a paced stream builds a queue;
        // unpaced, a window leaves in bursts, and slow start past 64 overruns
        // a far end's default socket queue whatever the round trip showed.
        {"paced, a round trip rising at 192, then unpaced",
         [] { return paced_rising_at(192); },
         [](v1& c) { c.set_paced(false); },
         {192, 192, v1::initial_threshold}},
        {"paced, a round trip rising at 192, then unpaced and idle: slow start ends at 64",
         [] { return paced_rising_at(192); },
         [](v1& c) {
             c.set_paced(false);
             c.on_idle();
             windows_over(c, 4);
         },
         {65, 65, v1::initial_threshold}},
        {"paced, a round trip rising at 40, then unpaced",
         [] { return paced_rising_at(40); },
         [](v1& c) { c.set_paced(false); },
         {40, 40, 40}},
        {"loss at 1", [] { return v1(); }, [](v1& c) { c.on_loss(); }, {1, 1, 1}},
        {"consume more than the credit", [] { return grown_to(8); }, [](v1& c) { c.consume(20); }, {8, 0, 64}},
        {"the flows' count replaces what was consumed",
         [] { return grown_to(8); },
         [](v1& c) {
             c.consume(5);
             c.set_in_flight(2);
         },
         {8, 6, 64}},
        {"nothing in flight after emptying",
         [] { return grown_to(64); },
         [](v1& c) {
             c.consume(64);
             c.set_in_flight(0);
         },
         {64, 64, 64}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        v1 c = r.start();
        r.event(c);
        EXPECT_EQ(state_of(c), r.after);
    }
}

TEST(Congestion, AnAcknowledgementAt255GrowsToTheCapOf256) {
    v1 c = grown_to(256);
    c.on_timeout();  // threshold 129, window 1
    while (c.window() < 255) c.on_ack(c.window());
    // 1, 2, 4 ... 128, 256 would pass 255: doubling stops at the cap.
    EXPECT_EQ(c.window(), 256u);
}

// Only a window of packets is ever in flight: what went out comes back as
// credit only once acknowledged or found lost.
TEST(Congestion, TheCreditIsTheWindowLessThePacketsInFlight) {
    v1 c = grown_to(16);
    EXPECT_EQ(c.consume(10), 6u);
    EXPECT_EQ(c.consume(6), 0u);
    EXPECT_FALSE(c.can_send(1));
    c.set_in_flight(12);
    c.on_ack(4);
    EXPECT_EQ(c.window(), 20u);
    EXPECT_EQ(c.credit(), 8u) << "4 answered and 4 grown";
    c.set_in_flight(0);
    EXPECT_EQ(c.credit(), 20u);
}

// A far end's full receive queue drops a run each time the window passes
// what it holds: near the window a loss cut, the window takes eight round
// trips to grow by one packet, and away from it one, as before.
TEST(Congestion, NearTheWindowALossCutGrowthTakesEightTimesTheRoundTrips) {
    v1 c = grown_to(160);
    c.on_loss();  // the window 160 is cut to 114, threshold 81
    ASSERT_EQ(c.window(), 114u);
    std::uint32_t rounds = 0;
    while (c.window() < 140) {
        c.on_ack(c.window());
        ++rounds;
    }
    EXPECT_EQ(rounds, 26u) << "one round trip a packet up to seven eighths of 160";
    for (int i = 0; i < 7; ++i) c.on_ack(c.window());
    EXPECT_EQ(c.window(), 140u);
    c.on_ack(c.window());
    EXPECT_EQ(c.window(), 141u);
}

// A loss sooner than the path's lateness allows may be a datagram held back;
// only in slow start past a burst is it taken for one, where the window
// doubling each round trip would otherwise overrun a far end's queue by a
// whole round's growth.
TEST(Congestion, AnEarlyLossEndsSlowStartOnlyPastABurst) {
    struct row {
        std::uint32_t window;
        bool taken;
    };
    for (const row r : {row{32, false}, row{48, true}, row{160, false}}) {
        v1 c;
        while (c.window() < r.window) c.on_ack(std::min(c.window(), r.window - c.window()));
        // Above the threshold only a path seen holding datagrams back lets
        // the acknowledgement grow the window past an early loss.
        c.set_path_holds_back(true);
        const ccc_state before = state_of(c);
        EXPECT_EQ(c.on_early_loss(), r.taken) << r.window;
        EXPECT_EQ(state_of(c) != before, r.taken) << r.window;
    }
}

// A far end's full receive queue drops the tail of the window round after
// round, while a datagram held back comes alone. On a path watched long
// enough and not seen holding datagrams back, an early loss above the
// threshold steps the window back by an eighth and stops growth, and another
// in a later round cuts it; elsewhere early losses leave the window to grow
// as before.
TEST(Congestion, AboveTheThresholdASecondEarlyLossInALaterRoundCutsWhereThePathHoldsNothingBack) {
    struct row {
        const char* what;
        bool holds_back;
        bool watched;
        // Packets sent after the first early loss, and whether another
        // came then.
        std::uint32_t sent_after;
        bool second;
        std::uint32_t window;
        std::uint32_t window_eight_rounds_later;
    };
    const row rows[] = {
        {"one alone steps back an eighth and stops growth", false, true, 0, false, 140, 140},
        {"a second from the same round", false, true, 60, true, 140, 140},
        {"a second from a later round", false, true, 100, true, 100, 108},
        {"a second after the first was forgotten", false, true, 8 * 160, true, 123, 123},
        {"forgotten, growth resumes slowly near the first", false, true, 8 * 160, false, 140, 141},
        {"a path that holds datagrams back", true, true, 100, true, 160, 162},
        {"a path not watched long enough yet", false, false, 100, true, 160, 162},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        v1 c = r.watched ? watched_at(160) : grown_to(160);
        c.set_path_holds_back(r.holds_back);
        c.consume(160);
        EXPECT_EQ(c.on_early_loss(), r.watched && !r.holds_back);
        c.set_in_flight(0);
        c.consume(r.sent_after);
        if (r.second) c.on_early_loss();
        EXPECT_EQ(c.window(), r.window);
        for (int i = 0; i < 8; ++i) c.on_ack(c.window());
        EXPECT_EQ(c.window(), r.window_eight_rounds_later);
    }
}

// Losses of datagrams already in flight at a cut belong to that cut: they
// neither cut again nor stop the growth that follows it.
TEST(Congestion, EarlyLossesInFlightAtACutRaiseNoFurtherSuspicion) {
    v1 c = watched_at(160);
    c.consume(160);
    c.on_loss();  // 160 is cut to 114, threshold 81
    c.set_in_flight(0);
    c.consume(100);
    EXPECT_TRUE(c.on_early_loss());
    c.consume(50);  // still short of the 160 in flight at the cut
    c.on_early_loss();
    EXPECT_EQ(c.window(), 114u);
    c.on_ack(114);
    EXPECT_EQ(c.window(), 115u);
}
