#include "send_pacer.h"

#include <algorithm>

namespace rtmfplib::impl {

namespace {

constexpr std::int64_t ns_per_ms = 1000000;
constexpr std::int64_t percent = 100;

}  // namespace

void send_pacer::advance(std::int64_t now_ns, std::uint32_t window, bool slow_start, std::uint32_t least_rtt_ms,
                         std::int32_t srtt_ms) {
    const std::int64_t elapsed_ns = std::max<std::int64_t>(0, now_ns - updated_ns_);
    updated_ns_ = now_ns;
    if (least_rtt_ms < shortest_paced_round_trip_ms || window == 0) {
        interval_ns_ = 0;
        unpaced_turn_ = 0;
        return;
    }
    const bool was_paced = paced();
    // The smoothed round trip is never below the least one but for the
    // smoothing's rounding.
    const std::int64_t round_trip_ns = std::max<std::int64_t>(least_rtt_ms, srtt_ms) * ns_per_ms;
    const std::int64_t rate_percent = slow_start ? slow_start_rate_percent : avoidance_rate_percent;
    interval_ns_ = std::max<std::int64_t>(1, round_trip_ns * percent / (std::int64_t{window} * rate_percent));
    const std::int64_t burst = burst_ns(window);
    // Just paced: the turn before went unpaced and counts against the burst.
    const std::int64_t start = was_paced ? earned_ns_ : burst - std::int64_t{unpaced_turn_} * interval_ns_;
    earned_ns_ = std::clamp<std::int64_t>(start + elapsed_ns, 0, burst);
}

std::int64_t send_pacer::burst_ns(std::uint32_t window) const {
    return std::int64_t{std::clamp(window / burst_divisor, smallest_burst, largest_burst)} * interval_ns_;
}

std::uint32_t send_pacer::allowance() const {
    if (!paced()) return largest_burst;
    return static_cast<std::uint32_t>(earned_ns_ / interval_ns_);
}

void send_pacer::spend(std::uint32_t n) {
    if (paced())
        earned_ns_ -= std::int64_t{n} * interval_ns_;
    else
        unpaced_turn_ += n;
}

std::int32_t send_pacer::wait_ms() const {
    const std::int64_t wait_ns = std::max<std::int64_t>(0, interval_ns_ - earned_ns_);
    return static_cast<std::int32_t>(std::max<std::int64_t>(1, (wait_ns + ns_per_ms - 1) / ns_per_ms));
}

}  // namespace rtmfplib::impl
