#include <glog/logging.h>

#include <algorithm>

#include "Congestion_Control.h"

namespace rtmfplib::impl::ccc {

void v1::reset() {
    window_ = 1;
    credit_ = 1;
    threshold_ = 128;
}

std::uint32_t v1::consume(std::uint32_t n) {
    credit_ = credit_ < n ? 0 : credit_ - n;
    return credit_;
}

void v1::refill(std::uint32_t n) {
    const std::uint64_t raised = std::uint64_t{credit_} + n;
    credit_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(raised, window_));
}

void v1::on_ack() {
    std::uint32_t grown = window_ < threshold_ ? window_ * 2 : window_ + 2;
    if (grown > largest_window) grown = largest_window;
    credit_ += grown - window_;
    window_ = grown;
}

void v1::on_loss() {
    threshold_ = window_ / 2 + 1;
    // The factor is the single-precision 1.414, as the window has always
    // been computed with it.
    window_ = static_cast<std::uint32_t>(static_cast<double>(window_) / static_cast<double>(1.414f)) + 1;
    if (credit_ < window_) credit_ = window_;
    VLOG(1) << "ccc downgrade to " << window_ << "/" << threshold_;
}

void v1::on_timeout() {
    on_loss();
    window_ = 1;
    credit_ = 1;
    VLOG(1) << "ccc slow start ";
}

}  // namespace rtmfplib::impl::ccc
