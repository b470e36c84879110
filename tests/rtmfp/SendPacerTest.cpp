#include <gtest/gtest.h>

#include <cstdint>

#include "send_pacer.h"

using rtmfplib::impl::send_pacer;

namespace {

constexpr std::int64_t ms = 1000000;

struct path {
    std::uint32_t least_rtt_ms;
    std::int32_t srtt_ms;
};

// Packets sent over `duration_ms`, taking all the pacer allows every half
// millisecond (the first turn at 0), as acknowledgements coming in turn the
// sender, for a window on a path.
std::uint64_t sent_over(send_pacer& pacer, std::int64_t duration_ms, std::uint32_t window, bool slow_start, path p) {
    std::uint64_t sent = 0;
    for (std::int64_t t = 0; t < duration_ms * ms; t += ms / 2) {
        pacer.advance(t, window, slow_start, p.least_rtt_ms, p.srtt_ms);
        const std::uint32_t allowed = pacer.allowance();
        pacer.spend(allowed);
        sent += allowed;
    }
    return sent;
}

}  // namespace

// Loopback and a local network measure a least round trip under 8 ms, however
// late datagrams raised the smoothed one: there is nothing to spread a window
// over, and each turn lets a burst go.
TEST(SendPacer, BelowEightMillisecondsOrWithoutAWindowEachTurnLetsABurstGo) {
    for (const auto& [least, srtt, window] : {std::tuple{4u, 100, 1024u}, std::tuple{40u, 40, 0u}}) {
        send_pacer pacer;
        for (int turn = 0; turn < 3; ++turn) {
            pacer.advance(0, window, false, least, srtt);
            EXPECT_EQ(pacer.allowance(), send_pacer::largest_burst);
            pacer.spend(send_pacer::largest_burst);
        }
        EXPECT_FALSE(pacer.paced());
    }
}

// A first burst of at most 32, a quarter of a smaller window (at least 8),
// then 1.25 windows over the smoothed round trip, twice a window in slow
// start, whatever the turns. A queue standing on the path raises the
// smoothed round trip and slows the rate with it, before the queue
// overflows.
TEST(SendPacer, AWindowLeavesInABurstAndThenAtItsRateOverTheSmoothedRoundTrip) {
    struct row {
        std::uint32_t window;
        bool slow_start;
        path on;
        std::uint32_t first_burst;
        std::uint64_t in_40_ms;
    };
    const row rows[] = {
        {1024, false, {40, 40}, send_pacer::largest_burst, 1280},
        {1024, true, {40, 40}, send_pacer::largest_burst, 2048},
        {1024, false, {40, 80}, send_pacer::largest_burst, 640},
        {128, false, {40, 40}, 32, 160},
        {64, false, {40, 40}, 16, 80},
        {128, false, {20, 160}, 32, 40},
        {16, false, {40, 40}, send_pacer::smallest_burst, 20},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "window " << r.window << (r.slow_start ? " in slow start" : "") << ", least "
                                        << r.on.least_rtt_ms << " ms, smoothed " << r.on.srtt_ms << " ms");
        send_pacer pacer;
        pacer.advance(0, r.window, r.slow_start, r.on.least_rtt_ms, r.on.srtt_ms);
        EXPECT_EQ(pacer.allowance(), r.first_burst);
        EXPECT_TRUE(pacer.paced());
        send_pacer over_time;
        const std::uint64_t sent = sent_over(over_time, 40, r.window, r.slow_start, r.on);
        EXPECT_GE(sent, r.in_40_ms - r.in_40_ms / 40);
        EXPECT_LE(sent, r.in_40_ms + r.first_burst);
    }
}

// A timer turn late by 20 ms earns no more than one burst: the packets held
// meanwhile do not leave as half a window at once.
TEST(SendPacer, ALateTurnEarnsAtMostOneBurstAndTheWaitIsAtLeastAMillisecond) {
    send_pacer pacer;
    pacer.advance(0, 1024, false, 40, 40);
    pacer.spend(pacer.allowance());
    pacer.advance(0, 1024, false, 40, 40);
    EXPECT_EQ(pacer.allowance(), 0u);
    EXPECT_EQ(pacer.wait_ms(), 1);
    pacer.advance(20 * ms, 1024, false, 40, 40);
    EXPECT_EQ(pacer.allowance(), send_pacer::largest_burst);
}

// One limit for every burst: a full unpaced turn and the first paced ones
// right after it (the round trip just measured long enough to pace) add up
// to no more than a burst back to back, and time passing earns the rest.
TEST(SendPacer, TurnsBackToBackAcrossTheStartOfPacingSendAtMostOneBurst) {
    send_pacer pacer;
    std::uint32_t back_to_back = 0;
    for (const std::uint32_t least : {0u, 40u, 40u}) {
        pacer.advance(5 * ms, 256, false, least, static_cast<std::int32_t>(least));
        const std::uint32_t allowed = pacer.allowance();
        pacer.spend(allowed);
        back_to_back += allowed;
    }
    EXPECT_EQ(back_to_back, send_pacer::largest_burst);
    pacer.advance(6 * ms, 256, false, 40, 40);
    EXPECT_EQ(pacer.allowance(), 8u) << "1.25 windows of 256 over 40 ms: 8 a millisecond";
}
