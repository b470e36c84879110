#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

namespace rtmfplib::impl {

// The steady clock the timer stages read; tests give them a clock they move.
class clock_source {
public:
    virtual ~clock_source() = default;
    virtual std::int64_t now_ns() const = 0;
    // The time this moment, where now_ns may give an earlier one it keeps.
    virtual std::int64_t fresh_ns() const { return now_ns(); }

    static const clock_source& steady();
};

// The clock as the stack reads it: once per turn. Within a turn every
// reading gives the time the turn began, so the packets of one poll share one
// clock reading instead of taking a few each; a turn is far shorter than the
// 4 ms the packets' timestamps count in. Outside a turn it reads the clock
// under it. A loaded machine can stretch a turn past 4 ms, so what must not
// be dated early (when a far end's timestamp arrived) reads fresh_ns.
class turn_clock final : public clock_source {
public:
    explicit turn_clock(const clock_source& base) : base_(base) {}

    // One turn, for as long as it lives.
    class turn {
    public:
        explicit turn(turn_clock& clock) : clock_(clock) { clock_.begin_turn(); }
        ~turn() { clock_.end_turn(); }
        turn(const turn&) = delete;
        turn& operator=(const turn&) = delete;

    private:
        turn_clock& clock_;
    };

    std::int64_t now_ns() const override {
        return in_turn_.load(std::memory_order_acquire) ? turn_ns_.load(std::memory_order_relaxed) : base_.now_ns();
    }
    std::int64_t fresh_ns() const override { return base_.now_ns(); }
    void begin_turn() {
        turn_ns_.store(base_.now_ns(), std::memory_order_relaxed);
        in_turn_.store(true, std::memory_order_release);
    }
    void end_turn() { in_turn_.store(false, std::memory_order_release); }

private:
    const clock_source& base_;
    std::atomic<std::int64_t> turn_ns_{0};
    std::atomic<bool> in_turn_{false};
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
