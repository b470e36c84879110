#include <glog/logging.h>

#include <algorithm>

#include "Congestion_Control.h"

namespace rtmfplib::impl::ccc {

void v1::reset() {
    window_ = 1;
    in_flight_ = 0;
    threshold_ = initial_threshold;
    sent_ = 0;
    recovery_ends_ = 0;
    queue_held_ = false;
    acked_toward_growth_ = 0;
    loss_window_ = 0;
    holds_back_ = false;
    paced_ = false;
    threshold_from_rise_ = false;
    suspect_round_ends_ = 0;
    suspect_forgotten_ = 0;
}

std::uint32_t v1::consume(std::uint32_t n) {
    in_flight_ += n;
    sent_ += n;
    return credit();
}

void v1::on_ack(std::uint32_t n) {
    if (suspect_round_ends_ != 0 && sent_ >= suspect_forgotten_) suspect_round_ends_ = 0;
    if (queue_held_ || suspect_round_ends_ != 0) return;
    n = std::max<std::uint32_t>(n, 1);
    if (window_ < threshold_) {
        window_ = std::min(window_ + advance_slow_start(n), ceiling());
        return;
    }
    acked_toward_growth_ += n;
    const std::uint32_t step = acks_per_packet();
    const std::uint32_t packets = acked_toward_growth_ / step;
    acked_toward_growth_ %= step;
    window_ = std::min(window_ + packets, ceiling());
}

std::uint32_t v1::advance_slow_start(std::uint32_t acked) {
    if (!paced_ || window_ < limited_slow_start_window) return acked;
    acked_toward_growth_ += acked * (limited_slow_start_window / 2);
    const std::uint32_t packets = acked_toward_growth_ / window_;
    acked_toward_growth_ %= window_;
    return packets;
}

bool v1::near_last_loss() const {
    return loss_window_ != 0 && window_ >= loss_window_ - loss_window_ / near_loss_divisor;
}

std::uint32_t v1::acks_per_packet() const {
    constexpr std::uint32_t fifths = 5;
    if (paced_) return std::min(window_, paced_growth_acks) * fifths / paced_growth_fifths;
    if (near_last_loss()) return window_ * near_loss_slowdown;
    return loss_window_ == 0 && window_ >= cautious_window ? window_ * cautious_slowdown : window_;
}

void v1::on_loss() {
    // Reports of packets sent before the last cut tell of the same loss.
    if (sent_ < recovery_ends_) return;
    recovery_ends_ = sent_ + in_flight_;
    suspect_round_ends_ = 0;
    loss_window_ = window_;
    threshold_ = window_ / loss_threshold_divisor + 1;
    threshold_from_rise_ = false;
    // The factor is the single-precision 1.414, as the window has always
    // been computed with it.
    window_ = static_cast<std::uint32_t>(static_cast<double>(window_) / static_cast<double>(1.414f)) + 1;
    VLOG(1) << "ccc downgrade to " << window_ << "/" << threshold_;
}

bool v1::on_early_loss() {
    if (window_ < threshold_) {
        if (window_ <= early_loss_window) return false;
        on_loss();
        return true;
    }
    // A path that holds datagrams back reports them missing round after
    // round; one watched only briefly may not have shown it yet.
    if (holds_back_ || sent_ < watched_packets) return false;
    // Datagrams in flight at the last cut were dropped by the same overflow.
    if (sent_ < recovery_ends_) return true;
    if (confirms_suspect())
        on_loss();
    else if (suspect_round_ends_ == 0)
        suspect();
    return true;
}

void v1::suspect() {
    suspect_round_ends_ = sent_ + window_ / later_round_divisor;
    suspect_forgotten_ = sent_ + std::uint64_t{suspicion_rounds} * window_;
    // Even a loss that came alone marks about what the path carries, and the
    // queue that dropped one round's tail is still about as full.
    loss_window_ = window_;
    window_ = std::max(threshold_, window_ - window_ / early_loss_step_divisor);
    VLOG(1) << "ccc downgrade on an early loss to " << window_ << "/" << threshold_;
}

bool v1::confirms_suspect() {
    if (suspect_round_ends_ == 0) return false;
    if (sent_ < suspect_forgotten_) return sent_ >= suspect_round_ends_;
    suspect_round_ends_ = 0;
    return false;
}

void v1::on_timeout() {
    threshold_ = window_ / loss_threshold_divisor + 1;
    threshold_from_rise_ = false;
    window_ = 1;
    in_flight_ = 0;
    recovery_ends_ = sent_;
    suspect_round_ends_ = 0;
    VLOG(1) << "ccc slow start ";
}

void v1::set_paced(bool paced) {
    // Only a threshold no loss or time-out has set yet follows the pacing.
    const std::uint32_t untouched = paced_ ? paced_threshold : initial_threshold;
    if (loss_window_ == 0 && threshold_ == untouched) {
        threshold_ = paced ? paced_threshold : initial_threshold;
    } else if (threshold_from_rise_ && !paced) {
        // The round trip rose where a paced stream built a queue; unpaced,
        // the window leaves in bursts that overrun a far end's socket queue
        // sooner, as at first.
        threshold_ = std::min(threshold_, initial_threshold);
    }
    paced_ = paced;
    window_ = std::min(window_, ceiling());
}

void v1::on_round_trip_rising() {
    if (window_ < threshold_ && window_ > queue_free_window) {
        threshold_ = window_;
        threshold_from_rise_ = true;
        VLOG(1) << "ccc slow start ends at " << window_;
    }
}

void v1::on_idle() { window_ = std::min(window_, restart_window); }

void v1::on_queueing(bool queueing) {
    if (!queueing) {
        queue_held_ = false;
        return;
    }
    // A queue is answered once, when first seen at a window that may have
    // built it.
    if (queue_held_ || window_ <= queue_free_window) return;
    queue_held_ = true;
    if (sent_ < recovery_ends_) return;
    VLOG(1) << "ccc queue seen";
    on_loss();
}

}  // namespace rtmfplib::impl::ccc
