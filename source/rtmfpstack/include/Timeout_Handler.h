#pragma once
#include <memory>

#include "hosting_tasks.h"
#include "rtmfp_timer.h"

namespace rtmfplib::impl {

// The timer of one timer stage. A wait request pushed to it starts a wait at
// once; when the wait ends the request goes back into the stage's timeout
// queue, flagged when the wait did not expire, and the core's poll runs the
// stage on it.
class Timeout_Handler {
public:
    Timeout_Handler(std::unique_ptr<wait_timer> timer, task_queue<timeout_notify>& returns)
        : timer_(std::move(timer)), returns_(returns) {}

    void push(timeout_notify* request) {
        if (request->stop) {
            timer_->cancel();
            returns_.allocator().recycle(request);
            return;
        }
        timer_->wait(request->wait_ms, [&returns = returns_, request](bool expired) {
            request->stop = !expired;
            returns.push(request);
        });
    }

private:
    std::unique_ptr<wait_timer> timer_;
    task_queue<timeout_notify>& returns_;
};

}  // namespace rtmfplib::impl
