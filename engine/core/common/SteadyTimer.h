#pragma once
#include <functional>
#include <utility>

#include "platform/foundation/Asio.h"

namespace core::common {

// A steady timer that a class can hold by pointer, so its header names the
// timer without including Asio (forward-declare `core::common::SteadyTimer`).
class SteadyTimer {
public:
    explicit SteadyTimer(boost::asio::io_context& context) : timer(context) {}

    // Waits delay, then calls onTimer(owner): a member function of Owner or
    // anything callable with an Owner&. The wait holds its owner weakly, so a
    // pending timer never keeps a closed or dropped owner alive, and an owner
    // that is gone, or a wait that was cancelled or armed again, gets no call.
    // Owner derives from std::enable_shared_from_this and holds this timer.
    template <typename Owner, typename Duration, typename OnTimer>
    void ArmFor(Owner& owner, Duration delay, OnTimer onTimer) {
        timer.expires_after(delay);
        timer.async_wait(
            [weak = owner.weak_from_this(), onTimer = std::move(onTimer)](const boost::system::error_code& error) {
                if (error) return;
                if (auto alive = weak.lock()) std::invoke(onTimer, static_cast<Owner&>(*alive));
            });
    }

    void Cancel() {
        boost::system::error_code ignored;
        timer.cancel(ignored);
    }

    boost::asio::steady_timer timer;
};

}  // namespace core::common
