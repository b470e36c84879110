#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <vector>

#include "rtmfp_timer.h"

namespace rtmfptest {

// Virtual time for a simulation: a clock that moves only from one scheduled
// event to the next. What a simulation measures on it (drops, shares, the
// window over time) comes out the same on every run, however busy the
// machine is.
class EventClock : public rtmfplib::impl::clock_source {
public:
    static constexpr std::int64_t ns_per_ms = 1000000;

    std::int64_t now_ns() const override { return now_ns_; }
    // Runs fn at at_ns, or now when that has passed; events due at one time
    // run in the order they were scheduled.
    void at(std::int64_t at_ns, std::function<void()> fn);
    void after(std::int64_t delay_ns, std::function<void()> fn) { at(now_ns_ + delay_ns, std::move(fn)); }
    // Runs the events in time order until done() holds, none is left, or the
    // next is due after until_ns; returns done().
    bool run_until(const std::function<bool()>& done, std::int64_t until_ns);
    // A timer on this clock for one timer stage: its completions come as
    // events, each followed by completed(), which runs the stage on them.
    std::unique_ptr<rtmfplib::impl::wait_timer> make_timer(std::function<void()> completed);

private:
    class timer;
    struct event {
        std::int64_t at_ns;
        std::uint64_t order;
        std::function<void()> fn;
    };
    struct later {
        bool operator()(const event& a, const event& b) const {
            return a.at_ns != b.at_ns ? a.at_ns > b.at_ns : a.order > b.order;
        }
    };

    std::priority_queue<event, std::vector<event>, later> events_;
    std::uint64_t scheduled_ = 0;
    std::int64_t now_ns_ = 1000 * ns_per_ms;
};

}  // namespace rtmfptest
