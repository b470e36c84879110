#include "log_rate.h"

namespace rtmfplib::impl {

bool log_rate::admit(std::int64_t now_ns, std::uint64_t& held_back) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (const std::uint64_t restarts = restarts_.load(std::memory_order_relaxed); restarts != restarts_seen_) {
        restarts_seen_ = restarts;
        second_ends_ns_ = 0;
        held_back_ = 0;
    }
    if (now_ns >= second_ends_ns_) {
        second_ends_ns_ = now_ns + 1000000000;
        lines_ = 0;
    }
    if (lines_ >= lines_per_second_) {
        ++held_back_;
        return false;
    }
    ++lines_;
    held_back = held_back_;
    held_back_ = 0;
    return true;
}

}  // namespace rtmfplib::impl
