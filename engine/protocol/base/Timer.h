#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace boost::asio {
class io_context;
}

namespace protocol::base {

// A one-shot wait on the engine I/O service. Keeps Asio out of the protocol
// headers. Engine thread only.
class Timer {
public:
    explicit Timer(boost::asio::io_context& ioService);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // The engine's one timer shape (core::common::SteadyTimer::ArmFor) with
    // Asio kept out of this header: waits this many milliseconds (0 or less
    // waits 1 ms), then calls onTimer(owner), a member function of Owner or
    // anything callable with an Owner&. The wait holds its owner weakly; an
    // owner that is gone, or a wait cancelled or armed again, gets no call.
    template <typename Owner, typename OnTimer>
    void ArmFor(Owner& owner, int64_t milliseconds, OnTimer onTimer) {
        Owner* const self = &owner;  // alive whenever its weak reference locks
        Arm(owner.weak_from_this(), milliseconds,
            [self, onTimer = std::move(onTimer)] { std::invoke(onTimer, *self); });
    }

    void Cancel();

private:
    struct Impl;

    void Arm(std::weak_ptr<const void> owner, int64_t milliseconds, std::function<void()> call);

    std::unique_ptr<Impl> impl_;
};

}  // namespace protocol::base
