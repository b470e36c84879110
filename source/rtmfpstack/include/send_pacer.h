#pragma once
#include <cstdint>

namespace rtmfplib::impl {

// Spreads a session's packets over the round trip once the round trip is
// long enough to spread them over, and holds every burst, paced or not, to
// one limit in packets. A window sent back to back reaches the far end as
// one burst: a far end reading with the system's default socket queue (about
// 90 datagrams of our size) drops its tail. Paced, the same window arrives as
// a stream the far end keeps up with. Below a few milliseconds (loopback, a
// local network) the window leaves as it is let out, a burst a turn: there
// is nothing to spread it over, and a wait costs a timer turn.
class send_pacer {
public:
    // The least round trip, in milliseconds, from which packets are paced.
    // The least and not the smoothed one decides: datagrams held back on the
    // way, or a busy machine, raise the smoothed round trip of a path as
    // short as loopback's (0 or 4 ms, measured in 4 ms steps) far past this,
    // and pacing such a path would only slow it down.
    static constexpr std::uint32_t shortest_paced_round_trip_ms = 8;
    // The most packets that leave back to back, paced or not: a turn sends no
    // more whatever the window lets out (a late fragment filling a long gap
    // opens it wide at once), and paced, time left unused earns no more. 32
    // packets of 1280 bytes are 40 KB, a fifth of a socket's default receive
    // queue, and cover a timer turn 5 ms late at 6 packets a millisecond.
    // 48 lost more at a far end on its default queue where turns came late,
    // and took longer.
    static constexpr std::uint32_t largest_burst = 32;
    // The fewest packets that may leave back to back once paced, however
    // small the window: a window of a few packets is no burst.
    static constexpr std::uint32_t smallest_burst = 8;
    // Paced, a window leaves at most a quarter of itself (divided by this)
    // back to back: acknowledgements come in clumps, and a far end's queue
    // that takes a quarter of the window at once still holds the rest of the
    // round.
    static constexpr std::uint32_t burst_divisor = 4;
    // The rate, in percent of a window over the smoothed round trip. A little
    // above it past slow start, so the pacer never holds the window below
    // what the acknowledgements let out, and a queue that raises the smoothed
    // round trip slows the rate with it; twice it in slow start, where the
    // window doubles each round trip.
    static constexpr std::int64_t avoidance_rate_percent = 125;
    static constexpr std::int64_t slow_start_rate_percent = 200;

    // Moves the pacer on to now_ns for a window over the smoothed round trip:
    // paced from a least round trip of shortest_paced_round_trip_ms.
    void advance(std::int64_t now_ns, std::uint32_t window, bool slow_start, std::uint32_t least_rtt_ms,
                 std::int32_t srtt_ms);
    // Packets that may go now.
    std::uint32_t allowance() const;
    // n packets went out.
    void spend(std::uint32_t n);
    // Milliseconds until the next packet may go, at least 1.
    std::int32_t wait_ms() const;
    bool paced() const { return interval_ns_ != 0; }

private:
    // The time a burst of the window earns back.
    std::int64_t burst_ns(std::uint32_t window) const;

    // Between two packets; 0 when not paced.
    std::int64_t interval_ns_ = 0;
    // Time earned toward packets, at most a burst's worth.
    std::int64_t earned_ns_ = 0;
    std::int64_t updated_ns_ = 0;
    // Unpaced: the packets of the latest turn, which a first paced burst
    // right after it counts as already sent.
    std::uint32_t unpaced_turn_ = 0;
};

}  // namespace rtmfplib::impl
