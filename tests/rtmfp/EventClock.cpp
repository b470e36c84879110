#include "tests/rtmfp/EventClock.h"

#include <algorithm>

namespace rtmfptest {

void EventClock::at(std::int64_t at_ns, std::function<void()> fn) {
    events_.push(event{std::max(at_ns, now_ns_), scheduled_++, std::move(fn)});
}

bool EventClock::run_until(const std::function<bool()>& done, std::int64_t until_ns) {
    while (!done() && !events_.empty() && events_.top().at_ns <= until_ns) {
        event next = events_.top();
        events_.pop();
        now_ns_ = next.at_ns;
        next.fn();
    }
    return done();
}

// One wait at a time: a new wait or a cancel ends the pending one with
// expired = false, as the stack's own timers do, and a later event of the
// ended wait finds its generation gone.
class EventClock::timer : public rtmfplib::impl::wait_timer {
public:
    timer(EventClock& clock, std::function<void()> completed)
        : clock_(clock), completed_(std::move(completed)), state_(std::make_shared<pending>()) {}
    ~timer() override { state_->done = nullptr; }

    void wait(std::uint32_t ms, std::function<void(bool)> done) override {
        cancel();
        state_->done = std::move(done);
        const std::uint64_t generation = ++state_->generation;
        clock_.after(std::int64_t{ms} * ns_per_ms, [this, state = state_, generation] {
            if (state->generation != generation || !state->done) return;
            finish(true);
        });
    }

    void cancel() override {
        if (!state_->done) return;
        ++state_->generation;
        auto done = std::move(state_->done);
        state_->done = nullptr;
        // Not from within the stage that cancels: its loop is running.
        clock_.after(0, [state = state_, done = std::move(done), completed = completed_] {
            done(false);
            completed();
        });
    }

private:
    struct pending {
        std::function<void(bool)> done;
        std::uint64_t generation = 0;
    };

    void finish(bool expired) {
        auto done = std::move(state_->done);
        state_->done = nullptr;
        done(expired);
        completed_();
    }

    EventClock& clock_;
    std::function<void()> completed_;
    std::shared_ptr<pending> state_;
};

std::unique_ptr<rtmfplib::impl::wait_timer> EventClock::make_timer(std::function<void()> completed) {
    return std::make_unique<timer>(*this, std::move(completed));
}

}  // namespace rtmfptest
