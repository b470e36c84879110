#pragma once
#include <functional>
#include <memory>

#include "platform/foundation/Clock.h"

namespace foundation {
class Timer;
}

// Timers that run a block: the block travels as the timer's user info and
// runs on the loop that fires the timer.
class NSTimerIDPExtension {
public:
    using Block = std::function<void()>;

    // Scheduled on the main run loop.
    static std::shared_ptr<foundation::Timer> scheduledTimerWithTimeInterval(foundation::TimeInterval interval,
                                                                             Block block, bool repeats);
    // Not scheduled yet.
    static std::shared_ptr<foundation::Timer> timerWithTimeInterval(foundation::TimeInterval interval, Block block,
                                                                    bool repeats);
    // The timers' action: runs the user-info block when there is one; a
    // one-shot timer lets go of its block after running it.
    static void jdExecuteSimpleBlock(foundation::Timer& timer);
};
