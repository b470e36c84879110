#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace boost::asio {
class io_context;
}

namespace protocol::base {

// A one-shot wait on the engine I/O service. Keeps Asio out of the protocol
// headers. Engine thread only.
class Timer {
public:
    // error is 0 when the wait ran out, non-zero when it was cancelled.
    using Handler = std::function<void(int error)>;

    explicit Timer(boost::asio::io_context& ioService);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Cancels a pending wait (its handler sees an error), then waits this
    // many milliseconds; 0 or less waits 1 ms.
    void Start(int64_t milliseconds, Handler handler);
    void Cancel();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Arms timer for an owner held by a shared reference and calls its
// OnTimer(timerId, &timer, error) through a weak reference, so an owner that
// is gone gets no call. The timer must be a member of the owner.
template <typename Owner>
void ScheduleOwnerTimer(Owner& owner, int32_t timerId, Timer& timer, int64_t milliseconds) {
    std::weak_ptr<Owner> weak = owner.weak_from_this();
    timer.Start(milliseconds, [weak, timerId, &timer](int error) {
        if (auto alive = weak.lock()) alive->OnTimer(timerId, &timer, error);
    });
}

}  // namespace protocol::base
