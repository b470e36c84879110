#include "platform/foundation/SignalWatcher.h"

#include "platform/foundation/Asio.h"
#include "platform/foundation/RunLoop.h"

namespace foundation {

// Asio's signal set records the signal in its own handler and wakes the loop
// through a pipe; our handler then runs as a completion on the loop.
struct SignalWatcher::Impl : std::enable_shared_from_this<Impl> {
    Impl(boost::asio::io_context& context, Handler handler) : signals(context), handler(std::move(handler)) {}

    void wait() {
        signals.async_wait([weak = weak_from_this()](const boost::system::error_code& error, int number) {
            auto self = weak.lock();
            if (error || !self) return;
            self->handler(number);
            self->wait();
        });
    }

    boost::asio::signal_set signals;
    Handler handler;
};

SignalWatcher::SignalWatcher(RunLoop& loop, std::initializer_list<int> signals, Handler handler)
    : impl_(std::make_shared<Impl>(loop.context(), std::move(handler))) {
    for (int number : signals) impl_->signals.add(number);
    impl_->wait();
}

SignalWatcher::~SignalWatcher() {
    boost::system::error_code ignored;
    impl_->signals.cancel(ignored);
    impl_->signals.clear(ignored);
}

}  // namespace foundation
