#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"

namespace boost::asio {
class io_context;
}

namespace foundation {

// Identifies a delayed call by its target object, the name of the method it
// calls and (optionally) its argument, so that a later request can cancel it.
struct PerformKey {
    const void* target = nullptr;
    std::string selector;
    std::optional<std::string> argument;  // equality stands in for isEqual:
};

// The application's main run loop: one io_context run on the main thread.
// Tasks may be posted from any thread; timers run in order of their due
// time on the process Clock, which tests may switch to virtual time.
class RunLoop {
public:
    using Task = std::function<void()>;
    using TimerId = uint64_t;

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    static RunLoop& main();

    boost::asio::io_context& context();

    // Runs the task on the loop, after every task posted before it.
    void post(Task task);

    // One-shot timer; a delay of 0 still waits for the next turn of the loop.
    TimerId after(TimeInterval delay, Task task);
    // Repeating timer, first fired one interval from now. A late loop skips
    // the missed fires instead of running them back to back.
    TimerId every(TimeInterval interval, Task task);
    // A one-shot timer that cancel(key) can find again.
    TimerId performAfter(PerformKey key, TimeInterval delay, Task task);

    // Returns whether the timer was still pending.
    bool cancel(TimerId id);
    // Cancels every delayed call of the target with this selector and an equal
    // argument; a key without argument matches every argument.
    int cancel(const PerformKey& key);
    // Cancels every delayed call of the target.
    int cancelAll(const void* target);
    bool isScheduled(TimerId id) const;
    // Due time of a pending timer, on the process Clock, in seconds.
    std::optional<TimeInterval> fireTime(TimerId id) const;
    // Moves a pending timer; a repeating one keeps its interval.
    bool reschedule(TimerId id, TimeInterval delay);
    size_t pendingTimers() const;

    // Runs until stop().
    void run();
    void stop();
    // Runs until done() holds or the real-time limit passes; returns done().
    bool runUntil(const std::function<bool()>& done, TimeInterval timeout = 5.0);
    // Runs the loop for this long in real time.
    void runFor(TimeInterval seconds);
    // Runs what is ready now without waiting; returns how many handlers ran.
    size_t poll();

    // Virtual clock only: moves time forward by this much, firing every timer
    // that falls due in time order, and running posted work after each.
    void advance(TimeInterval seconds);

    bool isLoopThread() const;
    // The same question of the main loop, safe to ask from any thread at any
    // time, also while the process ends and the loop is gone.
    static bool isMainLoopThread();

    // Drops every timer and pending task (tests only).
    void resetForTesting();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Shorthands for the main loop.
void dispatchMain(RunLoop::Task task);
RunLoop::TimerId dispatchAfter(TimeInterval delay, RunLoop::Task task);

}  // namespace foundation
