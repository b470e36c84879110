#pragma once
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "simple_sink.h"

// Counts the stack's log lines that show retransmission at work.
// With RTMFP_PEER_LOG set, every line also goes to that file, after the
// time and the level.
class LogCounter : public rtmfplib::simple_sink {
public:
    LogCounter();
    ~LogCounter() override;
    LogCounter(const LogCounter&) = delete;
    LogCounter& operator=(const LogCounter&) = delete;

    void on_log(std::uint32_t level, const char* text, std::int32_t length) override;
    std::uint64_t naks = 0;
    // Retransmission time-outs.
    std::uint64_t backoffs = 0;
    // Congestion window cuts (not those of time-outs), those of them for a
    // queue seen on the path, and fragments sent again.
    std::uint64_t window_cuts = 0;
    std::uint64_t queue_cuts = 0;
    std::uint64_t resends = 0;
    std::uint64_t errors = 0;

private:
    // Whether a line is the window's restart after a time-out. Its text is
    // also the start of the line that tells where slow start ended, so only
    // a line that ends with it counts.
    static bool is_time_out(std::string_view line);

    std::FILE* file_ = nullptr;
};
