#include "engine/protocol/base/Timer.h"

#include "platform/foundation/Asio.h"

namespace protocol::base {

struct Timer::Impl {
    explicit Impl(boost::asio::io_context& ioService) : timer(ioService) {}
    boost::asio::steady_timer timer;
};

Timer::Timer(boost::asio::io_context& ioService) : impl_(std::make_unique<Impl>(ioService)) {}

Timer::~Timer() = default;

void Timer::Start(int64_t milliseconds, Handler handler) {
    if (milliseconds <= 0) milliseconds = 1;
    impl_->timer.expires_after(std::chrono::milliseconds(milliseconds));
    impl_->timer.async_wait([handler = std::move(handler)](const boost::system::error_code& error) {
        handler(error ? error.value() : 0);
    });
}

void Timer::Cancel() { impl_->timer.cancel(); }

}  // namespace protocol::base
