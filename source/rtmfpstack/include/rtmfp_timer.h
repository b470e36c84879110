#pragma once
#include <cstdint>
#include <functional>

namespace rtmfplib::impl {

// The steady clock the timer stages read; tests give them a clock they move.
class clock_source {
public:
    virtual ~clock_source() = default;
    virtual std::int64_t now_ns() const = 0;

    static const clock_source& steady();
};

// One waitable timer. A new wait supersedes the pending one, whose completion
// then comes with expired = false, as does the completion of a cancelled wait.
// Completions never run inside wait() or cancel().
class wait_timer {
public:
    virtual ~wait_timer() = default;
    virtual void wait(std::uint32_t ms, std::function<void(bool expired)> done) = 0;
    virtual void cancel() = 0;
};

}  // namespace rtmfplib::impl
