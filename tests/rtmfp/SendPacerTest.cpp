#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "send_pacer.h"

using rtmfplib::impl::send_pacer;

namespace {

constexpr std::int64_t ms = 1000000;

// Packets sent over `duration_ms`, taking all the pacer allows every half
// millisecond (the first turn at 0), as acknowledgements coming in turn the
// sender, for a window over a round trip.
std::uint64_t sent_over(send_pacer& pacer, std::int64_t duration_ms, std::uint32_t window, bool slow_start,
                        std::uint32_t round_trip_ms) {
    std::uint64_t sent = 0;
    for (std::int64_t t = 0; t < duration_ms * ms; t += ms / 2) {
        const std::uint32_t allowed = pacer.allowance(t, window, slow_start, round_trip_ms);
        pacer.spend(allowed);
        sent += allowed;
    }
    return sent;
}

}  // namespace

// Loopback and a local network measure a least round trip under 8 ms: there
// is nothing to spread a window over, and the pacer lets everything go.
TEST(SendPacer, BelowEightMillisecondsOrWithoutAWindowNothingIsHeld) {
    send_pacer pacer;
    EXPECT_EQ(pacer.allowance(0, 1024, false, 4), std::numeric_limits<std::uint32_t>::max());
    EXPECT_FALSE(pacer.paced());
    EXPECT_EQ(pacer.allowance(0, 0, false, 40), std::numeric_limits<std::uint32_t>::max());
    EXPECT_FALSE(pacer.paced());
}

// A window of 1024 over 40 ms: a first burst of 48, a quarter of a smaller
// window (at least 8), then 1.25 windows a round trip, twice a window in slow
// start, whatever the turns.
TEST(SendPacer, AWindowLeavesInABurstAndThenAtItsRateOverTheRoundTrip) {
    struct row {
        std::uint32_t window;
        bool slow_start;
        std::uint32_t first_burst;
        std::uint64_t in_one_round_trip;
    };
    const row rows[] = {
        {1024, false, send_pacer::largest_burst, 1280},
        {1024, true, send_pacer::largest_burst, 2048},
        {128, false, 32, 160},
        {16, false, send_pacer::smallest_burst, 20},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "window " << r.window << (r.slow_start ? " in slow start" : ""));
        send_pacer pacer;
        EXPECT_EQ(pacer.allowance(0, r.window, r.slow_start, 40), r.first_burst);
        EXPECT_TRUE(pacer.paced());
        send_pacer over_time;
        const std::uint64_t sent = sent_over(over_time, 40, r.window, r.slow_start, 40);
        EXPECT_GE(sent, r.in_one_round_trip - r.in_one_round_trip / 40);
        EXPECT_LE(sent, r.in_one_round_trip + r.first_burst);
    }
}

// A timer turn late by 20 ms earns no more than one burst: the packets held
// meanwhile do not leave as half a window at once.
TEST(SendPacer, ALateTurnEarnsAtMostOneBurstAndTheWaitIsAtLeastAMillisecond) {
    send_pacer pacer;
    pacer.spend(pacer.allowance(0, 1024, false, 40));
    EXPECT_EQ(pacer.allowance(0, 1024, false, 40), 0u);
    EXPECT_EQ(pacer.wait_ms(), 1);
    EXPECT_EQ(pacer.allowance(20 * ms, 1024, false, 40), send_pacer::largest_burst);
}
