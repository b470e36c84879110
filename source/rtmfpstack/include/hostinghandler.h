#pragma once
#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <queue>
#include <type_traits>
#include <vector>

#include "Timeout_Handler.h"
#include "hosting_tasks.h"
#include "rtmfp_handlers_core.h"

namespace rtmfplib::impl {

void log_negative_hosting_delay(std::int32_t delay);

// A timer stage: holds tasks until they are due, on one timer armed for the
// earliest. Long delays are served in steps of at most DELAY_MAX; at the end
// of each step the prehandler's due rule says whether the task waits on or
// goes to its manager stage.
//
// The Prehandler gives:
//   item_type              the hosted task kind
//   first_in_first_out     true: tasks leave in arrival order (the front one
//                          holds back the rest); false: earliest due first
//   rearm_tolerance_ms     a new task re-arms the timer only when the armed
//                          expiry is more than this beyond the task's delay
//   due_remaining(item)    the delay still to wait for a task that is due
template <class Prehandler>
class hosting_handler_t : public handler_t::handler_core {
public:
    using item_type = typename Prehandler::item_type;
    static constexpr std::int32_t DELAY_MAX = 15000;
    static constexpr std::int32_t smallest_delay = 5;

    explicit hosting_handler_t(std::unique_ptr<wait_timer> timer, const clock_source& clock = clock_source::steady(),
                               Prehandler prehandler = {})
        : timeout_in(*this, [this](timeout_notify& n) { return on_timeout(n); }),
          hosted_in(*this, [this](item_type& item) { return on_hosted(item); }),
          exit_in(*this, [this](exit_notify&) { return on_exit(); }),
          prehandler_(std::move(prehandler)),
          clock_(clock),
          base_ns_(clock.now_ns()),
          timer_(std::move(timer), timeout_queue_) {
        declare_outqueue(timer_out);
        declare_outqueue(work_out);
        timer_out.alloc = [this] { return timeout_queue_.allocator().alloc(); };
        timer_out.recycle = [this](timeout_notify* n) { timeout_queue_.allocator().recycle(n); };
        timer_out.push = [this](timeout_notify* n) { timer_.push(n); };
    }

    handler_t::in_queue<timeout_notify> timeout_in;
    handler_t::in_queue<item_type> hosted_in;
    handler_t::in_queue<exit_notify> exit_in;
    handler_t::queue_adapter<timeout_notify> timer_out;
    handler_t::queue_adapter<item_type> work_out;

    // Runs the stage over the waits that ended; the core's poll calls it.
    std::uint32_t commit_timer() { return timeout_in.handle_all(timeout_queue_); }

    // Stops the stage: every held task goes back to its pool, none is
    // delivered, and the timer is cancelled.
    void exit() {
        exit_queue_.push(exit_queue_.allocator().alloc());
        exit_in.handle_all(exit_queue_);
    }

    std::size_t held() const { return held_.size(); }
    std::int64_t stage_time_ms() const { return (clock_.now_ns() - base_ns_) / 1000000; }
    Prehandler& prehandler() { return prehandler_; }

private:
    struct due_later {
        bool operator()(const item_type* a, const item_type* b) const { return a->due_ms > b->due_ms; }
    };
    using container_type = std::conditional_t<Prehandler::first_in_first_out, std::deque<item_type*>,
                                              std::priority_queue<item_type*, std::vector<item_type*>, due_later>>;

    handler_t::handled on_hosted(item_type& item) {
        std::int32_t delay = item.remaining_ms;
        if (delay < smallest_delay) {
            if (delay < 0) log_negative_hosting_delay(delay);
            delay = smallest_delay;
        }
        const std::int32_t step = std::min(delay, DELAY_MAX);
        if (held_.empty() || ms_until_expiry() > std::int64_t{delay} + Prehandler::rearm_tolerance_ms) arm(step);
        const std::int64_t now = stage_time_ms();
        item.remaining_ms = delay - step;
        item.due_ms = now + step;
        hold(&item);
        return handler_t::handled::handed_on;
    }

    handler_t::handled on_timeout(timeout_notify& returned) {
        if (returned.stop) return handler_t::handled::finished;
        const std::int64_t now = stage_time_ms();
        while (!held_.empty()) {
            item_type* item = first();
            if (item->due_ms > now) {
                arm(static_cast<std::int32_t>(item->due_ms - now));
                break;
            }
            take_first();
            item->remaining_ms = prehandler_.due_remaining(*item);
            if (item->remaining_ms > smallest_delay) {
                const std::int32_t step = std::min(item->remaining_ms, DELAY_MAX);
                item->remaining_ms -= step;
                item->due_ms = now + step;
                hold(item);
            } else {
                work_out.push(item);
            }
        }
        return handler_t::handled::finished;
    }

    handler_t::handled on_exit() {
        // Delivering the held tasks now would run the manager stages during
        // shutdown, which host them again and keep references to sessions
        // that are about to go.
        while (!held_.empty()) {
            item_type* item = first();
            take_first();
            work_out.recycle(item);
        }
        handler_t::pending_task<timeout_notify> stop(timer_out);
        stop->wait_ms = 0;
        stop->stop = true;
        stop.push();
        return handler_t::handled::finished;
    }

    void arm(std::int32_t timeout) {
        RTMFP_ASSERT(timeout <= DELAY_MAX, "");
        handler_t::pending_task<timeout_notify> request(timer_out);
        request->wait_ms = static_cast<std::uint32_t>(timeout);
        request->stop = false;
        expiry_ns_ = clock_.now_ns() - base_ns_ + std::int64_t{timeout} * 1000000;
        request.push();
    }

    std::int64_t ms_until_expiry() const { return (expiry_ns_ - (clock_.now_ns() - base_ns_)) / 1000000; }

    void hold(item_type* item) {
        if constexpr (Prehandler::first_in_first_out)
            held_.push_back(item);
        else
            held_.push(item);
    }
    item_type* first() const {
        if constexpr (Prehandler::first_in_first_out)
            return held_.front();
        else
            return held_.top();
    }
    void take_first() {
        if constexpr (Prehandler::first_in_first_out)
            held_.pop_front();
        else
            held_.pop();
    }

    Prehandler prehandler_;
    const clock_source& clock_;
    const std::int64_t base_ns_;
    // Stage time of the armed expiry, in nanoseconds.
    std::int64_t expiry_ns_ = 0;
    // Held tasks belong to the manager stage's pool, which frees them.
    container_type held_;
    impl::cache_queue_singlethread_t<timeout_notify> timeout_queue_;
    impl::single_element_queue_t<exit_notify> exit_queue_;
    Timeout_Handler timer_;
};

}  // namespace rtmfplib::impl
