#include "engine/protocol/base/Timer.h"

#include <algorithm>
#include <chrono>

#include "engine/core/common/SteadyTimer.h"

namespace protocol::base {

struct Timer::Impl {
    explicit Impl(boost::asio::io_context& ioService) : timer(ioService) {}
    core::common::SteadyTimer timer;
};

Timer::Timer(boost::asio::io_context& ioService) : impl_(std::make_unique<Impl>(ioService)) {}

Timer::~Timer() = default;

void Timer::Start(int64_t milliseconds, Handler handler) {
    if (milliseconds <= 0) milliseconds = 1;
    impl_->timer.timer.expires_after(std::chrono::milliseconds(milliseconds));
    impl_->timer.timer.async_wait([handler = std::move(handler)](const boost::system::error_code& error) {
        handler(error ? error.value() : 0);
    });
}

void Timer::Arm(std::weak_ptr<const void> owner, int64_t milliseconds, std::function<void()> call) {
    impl_->timer.ArmFor(std::move(owner), std::chrono::milliseconds(std::max<int64_t>(milliseconds, 1)), std::move(call));
}

void Timer::Cancel() { impl_->timer.Cancel(); }

}  // namespace protocol::base
