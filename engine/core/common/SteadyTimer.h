#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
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
    requires requires(Owner& owner) { owner.weak_from_this(); }
    void ArmFor(Owner& owner, Duration delay, OnTimer onTimer) {
        Owner* const self = &owner;  // alive whenever its weak reference locks
        ArmFor(owner.weak_from_this(), delay,
               [self, onTimer = std::move(onTimer)](const auto&) { std::invoke(onTimer, *self); });
    }

    // The same wait for an owner reached through a weak reference it hands
    // out itself (one not held by a shared pointer keeps a token for this).
    // An Owner of void calls onTimer with no argument.
    template <typename Owner, typename Duration, typename OnTimer>
    void ArmFor(std::weak_ptr<Owner> weak, Duration delay, OnTimer onTimer) {
        const uint64_t generation = ++generation_;
        timer.expires_after(delay);
        timer.async_wait([this, generation, weak = std::move(weak),
                          onTimer = std::move(onTimer)](const boost::system::error_code& error) {
            if (error) return;
            auto alive = weak.lock();
            // A wait that ran out in the same turn as it was cancelled or
            // armed again is already queued as a success: only its
            // generation tells. The timer lives as long as its owner.
            if (!alive || generation != generation_) return;
            if constexpr (std::is_void_v<Owner>) {
                std::invoke(onTimer);
            } else {
                std::invoke(onTimer, *alive);
            }
        });
    }

    void Cancel() {
        ++generation_;
        boost::system::error_code ignored;
        timer.cancel(ignored);
    }

    boost::asio::steady_timer timer;

private:
    uint64_t generation_ = 0;  // of the latest ArmFor or Cancel
};

}  // namespace core::common
