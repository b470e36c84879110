#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "endpoint.h"
#include "hosting_tasks.h"
#include "rtmfp_timer.h"
#include "simple_sink.h"

namespace rtmfptest {

// Installs itself as the library's log owner for its lifetime and keeps every
// line it is given.
class LogRecorder : public rtmfplib::simple_sink {
public:
    struct line {
        std::uint32_t level;
        std::string text;
    };

    LogRecorder();
    ~LogRecorder() override;

    void on_log(std::uint32_t level, const char* text, std::int32_t length) override;

    std::vector<line> lines() const;
    // The lines that contain the given text.
    std::vector<line> containing(const std::string& text) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<line> lines_;
};

// An IPv4 endpoint, 127.0.0.1 unless another host (host byte order) is given.
rtmfplib::endpoint loopback(std::uint16_t port, std::uint32_t host = 0x7F000001);

// A steady clock that moves only when told.
class ManualClock : public rtmfplib::impl::clock_source {
public:
    std::int64_t now_ns() const override { return now_ns_; }
    void advance_ms(std::int64_t ms) { now_ns_ += ms * 1000000; }

private:
    std::int64_t now_ns_ = 1000000000;
};

// A timer driven by the test: it records every wait it was asked for, and the
// test ends the pending wait (expire) and hands back the superseded ones
// (flush) when it chooses.
class ManualTimer : public rtmfplib::impl::wait_timer {
public:
    struct record {
        std::vector<std::uint32_t> waits;
        int cancels = 0;
        std::function<void(bool)> pending;
        std::vector<std::function<void(bool)>> superseded;
    };

    explicit ManualTimer(record& r) : r_(r) {}

    void wait(std::uint32_t ms, std::function<void(bool)> done) override;
    void cancel() override;

private:
    record& r_;
};

// Ends the pending wait as expired, after handing back the superseded ones.
// Returns whether a wait was pending.
bool expire(ManualTimer::record& timer);
// Hands back the superseded and cancelled waits.
void flush(ManualTimer::record& timer);

// A session as the timer stages see it.
class FakeSession : public rtmfplib::impl::hosting_session {
public:
    std::int32_t state = 6;
    bool supplied_id = false;
    std::int32_t flows_remaining = 0;

    std::int32_t hosting_state() const override { return state; }
    bool has_supplied_id() const override { return supplied_id; }
    std::int32_t flows_timer_remaining_ms() const override { return flows_remaining; }
};

// Gives every task still in a queue back to its allocator; returns how many.
template <class Queue>
std::size_t drain(Queue& q) {
    std::size_t n = 0;
    while (auto* t = q.pop()) {
        q.allocator().recycle(t);
        ++n;
    }
    return n;
}

}  // namespace rtmfptest
