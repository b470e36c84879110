#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

namespace rtmfplib::impl {

// Lets at most a few lines of one kind through a second, so a peer that
// sends malformed datagrams by the thousand cannot flood the log; the lines
// held back are counted and told in the next line let through.
class log_rate {
public:
    explicit log_rate(std::uint32_t lines_per_second) : lines_per_second_(lines_per_second) {}

    // True when a line may be written now; held_back then says how many were
    // not written since the last one.
    bool admit(std::int64_t now_ns, std::uint64_t& held_back);

    // Every limit starts its second afresh, with nothing held back, as in a
    // process just started: tests that read the log must not find the lines
    // they look for spent by the test before them.
    static void restart_all() { restarts_.fetch_add(1, std::memory_order_relaxed); }

private:
    static inline std::atomic<std::uint64_t> restarts_{0};

    const std::uint32_t lines_per_second_;
    std::mutex mutex_;
    std::uint64_t restarts_seen_ = 0;
    std::int64_t second_ends_ns_ = 0;
    std::uint32_t lines_ = 0;
    std::uint64_t held_back_ = 0;
};

}  // namespace rtmfplib::impl
