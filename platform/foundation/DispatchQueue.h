#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Clock.h"

namespace foundation {

// A labelled queue of work. Serial queues run one task at a time, in order
// (a strand on the shared worker pool); concurrent queues run tasks in
// parallel on that pool. The pool has two to four threads, so its tasks must
// be short: work that waits for another process or a remote host for long
// goes to a queue of kind OwnThread, a serial queue on a thread of its own
// (named after the queue's label) that waits without stopping anyone else.
// The main queue is the main run loop.
class DispatchQueue {
public:
    using Task = std::function<void()>;
    enum class Kind { Serial, Concurrent, Main, OwnThread };
    // Whether drainForTesting waits for the queue's tasks. A queue that
    // sends in the background and pauses for seconds between its tasks
    // would hold every drain that long for work no test step waits on.
    enum class Drain { Waited, NotWaited };

    DispatchQueue(std::string label, Kind kind = Kind::Serial, Drain drain = Drain::Waited);
    // An OwnThread queue finishes the task it runs and drops those not begun.
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    static DispatchQueue& main();
    // The process-wide concurrent queue.
    static DispatchQueue& global();

    const std::string& label() const { return label_; }
    Kind kind() const { return kind_; }

    void async(Task task);
    // Runs the task on the queue and waits for it. Called from a task of a
    // serial queue on that same queue, it runs the task at once instead of
    // dead-locking.
    void sync(const Task& task);
    // The task is queued after delay seconds of the process clock; the delay
    // is kept by the main run loop, so it follows the virtual clock in tests.
    void asyncAfter(TimeInterval delay, Task task);

    // Tasks queued so far that have not begun will not run: each is released
    // unrun when its turn comes. A task running now finishes; later tasks
    // run as usual.
    void cancelPending();

    // True inside a task that this queue is running.
    bool isCurrent() const;

    // Waits until every task queued so far off the main loop has finished,
    // but those of queues made with Drain::NotWaited (tests only).
    static void drainForTesting();

private:
    struct Impl;
    std::string label_;
    Kind kind_;
    std::shared_ptr<Impl> impl_;
};

// Runs fn exactly once per token, even when several threads race.
using OnceToken = std::once_flag;
void dispatchOnce(OnceToken& token, const std::function<void()>& fn);

}  // namespace foundation
