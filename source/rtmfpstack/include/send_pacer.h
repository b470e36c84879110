#pragma once
#include <cstdint>

namespace rtmfplib::impl {

// Spreads a session's packets over the round trip once the round trip is
// long enough to spread them over. A window sent back to back reaches the
// far end as one burst: a far end reading with the system's default socket
// queue (about 90 datagrams of our size) drops its tail, so the window is
// cut there round after round and never grows past that queue. Paced, the
// same window arrives as a stream the far end keeps up with. Below a few
// milliseconds (loopback, a local network) the window leaves as it is let
// out: there is nothing to spread it over, and a wait costs a timer turn.
class send_pacer {
public:
    // The least round trip, in milliseconds, from which packets are paced.
    // The least and not the smoothed one: datagrams held back on the way, or
    // a busy machine, raise the smoothed round trip of a path as short as
    // loopback's (0 or 4 ms, measured in 4 ms steps) far past this, and
    // pacing such a path over it would only slow it down.
    static constexpr std::uint32_t shortest_paced_round_trip_ms = 8;
    // The fewest packets that may leave back to back once paced, however
    // small the window: a window of a few packets is no burst.
    static constexpr std::uint32_t smallest_burst = 8;
    // Of a larger window, the share that may leave back to back, up to the
    // most: enough to cover a late timer turn without losing the rate, well
    // short of a far end's socket queue. Acknowledgements come in clumps, and
    // two bursts of 64 a few milliseconds apart overran a far end's default
    // queue at the end of slow start in most transfers; 48 seldom does, and
    // 40 lost a twentieth of the rate.
    static constexpr std::uint32_t burst_share = 4;
    static constexpr std::uint32_t largest_burst = 48;

    // Packets that may go now, for a window of packets over the least round
    // trip (0 when none was measured); unpaced, as many as asked.
    std::uint32_t allowance(std::int64_t now_ns, std::uint32_t window, bool slow_start, std::uint32_t round_trip_ms);
    // n packets went out.
    void spend(std::uint32_t n);
    // Milliseconds until the next packet may go, at least 1.
    std::int32_t wait_ms() const;
    bool paced() const { return interval_ns_ != 0; }

private:
    // Between two packets; 0 when not paced.
    std::int64_t interval_ns_ = 0;
    // Time earned toward packets, at most a burst's worth.
    std::int64_t earned_ns_ = 0;
    std::int64_t updated_ns_ = 0;
};

}  // namespace rtmfplib::impl
