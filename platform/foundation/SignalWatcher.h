#pragma once
#include <functional>
#include <initializer_list>
#include <memory>

namespace foundation {

class RunLoop;

// Turns POSIX signals into tasks on a run loop: the handler runs on the
// loop's thread like any other task, never inside the signal handler, so it
// may do anything a task may. While the watcher lives, the signals no longer
// have their default effect (such as ending the process).
class SignalWatcher {
public:
    using Handler = std::function<void(int signalNumber)>;

    SignalWatcher(RunLoop& loop, std::initializer_list<int> signals, Handler handler);
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace foundation
