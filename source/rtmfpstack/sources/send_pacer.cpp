#include "send_pacer.h"

#include <algorithm>
#include <limits>

namespace rtmfplib::impl {

namespace {

constexpr std::int64_t ns_per_ms = 1000000;

// A little faster than a window a round trip, so the pacer never holds the
// window below what the acknowledgements let out; twice as fast in slow
// start, where the window doubles each round trip.
std::int64_t packets_per_round_trip_x4(std::uint32_t window, bool slow_start) {
    return std::int64_t{window} * (slow_start ? 8 : 5);
}

}  // namespace

std::uint32_t send_pacer::allowance(std::int64_t now_ns, std::uint32_t window, bool slow_start,
                                    std::uint32_t round_trip_ms) {
    if (round_trip_ms < shortest_paced_round_trip_ms || window == 0) {
        interval_ns_ = 0;
        return std::numeric_limits<std::uint32_t>::max();
    }
    const bool was_paced = paced();
    interval_ns_ = std::max<std::int64_t>(
        1, std::int64_t{round_trip_ms} * ns_per_ms * 4 / packets_per_round_trip_x4(window, slow_start));
    const std::uint32_t packets = std::clamp(window / burst_share, smallest_burst, largest_burst);
    const std::int64_t burst = std::int64_t{packets} * interval_ns_;
    earned_ns_ = was_paced ? std::min(burst, earned_ns_ + std::max<std::int64_t>(0, now_ns - updated_ns_)) : burst;
    updated_ns_ = now_ns;
    return static_cast<std::uint32_t>(earned_ns_ / interval_ns_);
}

void send_pacer::spend(std::uint32_t n) {
    if (paced()) earned_ns_ -= std::int64_t{n} * interval_ns_;
}

std::int32_t send_pacer::wait_ms() const {
    const std::int64_t wait_ns = std::max<std::int64_t>(0, interval_ns_ - earned_ns_);
    return static_cast<std::int32_t>(std::max<std::int64_t>(1, (wait_ns + ns_per_ms - 1) / ns_per_ms));
}

}  // namespace rtmfplib::impl
