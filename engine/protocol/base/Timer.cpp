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

void Timer::Arm(std::weak_ptr<const void> owner, int64_t milliseconds, std::function<void()> call) {
    impl_->timer.ArmFor(std::move(owner), std::chrono::milliseconds(std::max<int64_t>(milliseconds, 1)),
                        std::move(call));
}

void Timer::Cancel() { impl_->timer.Cancel(); }

}  // namespace protocol::base
