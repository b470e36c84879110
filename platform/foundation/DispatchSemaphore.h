#pragma once
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/foundation/Clock.h"

namespace foundation {

// A counting semaphore; waits are in real time.
class DispatchSemaphore {
public:
    explicit DispatchSemaphore(long value = 0) : value_(value) {}

    void signal();
    // Waits for a signal; with a timeout (seconds) gives false when none came.
    bool wait(std::optional<TimeInterval> timeout = std::nullopt);

private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    long value_;
};

}  // namespace foundation
