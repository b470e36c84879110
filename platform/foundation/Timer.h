#pragma once
#include <any>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace foundation {

// A timer on a run loop, one-shot or repeating. Like the platform's timer,
// a scheduled timer is kept alive by its run loop until it is invalidated
// (a one-shot timer invalidates itself after firing).
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Action = std::function<void(Timer&)>;

    // A timer already scheduled on the main run loop.
    static std::shared_ptr<Timer> scheduled(TimeInterval interval, bool repeats, Action action, std::any userInfo = {});
    // A timer not yet scheduled; schedule() puts it on a loop.
    static std::shared_ptr<Timer> create(TimeInterval interval, bool repeats, Action action, std::any userInfo = {});

    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // First fire one interval from now.
    void schedule(RunLoop& loop = RunLoop::main());
    // Runs the action now; a one-shot timer is then invalid, a repeating
    // one keeps its schedule.
    void fire();
    void invalidate();
    bool isValid() const;

    TimeInterval timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }
    const std::any& userInfo() const { return userInfo_; }
    // Wall-clock seconds since 1970 of the next fire; 0 when not scheduled.
    double fireDate() const;
    // Moves the next fire to this wall-clock time.
    void setFireDate(double secondsSince1970);

private:
    Timer(TimeInterval interval, bool repeats, Action action, std::any userInfo);
    void onFire();

    const TimeInterval interval_;
    const bool repeats_;
    Action action_;
    std::any userInfo_;
    mutable std::mutex mutex_;
    RunLoop* loop_ = nullptr;
    RunLoop::TimerId id_ = 0;
    bool valid_ = true;
    std::shared_ptr<Timer> retainedByLoop_;
};

}  // namespace foundation
