#pragma once
#include <chrono>
#include <cstdint>

namespace foundation {

// Seconds, as a double, the unit every timer and delay of the application uses.
using TimeInterval = double;

// The process clock. In real mode it follows the steady clock; in virtual
// mode it stands still until a test advances it (through RunLoop::advance),
// so timers can be checked without waiting.
class Clock {
public:
    using Nanos = std::chrono::nanoseconds;

    // Monotonic time since the clock started.
    static Nanos now();
    static TimeInterval nowSeconds();

    // Wall-clock seconds since 1970; moves with the virtual clock too.
    static double wallSeconds();

    static bool isVirtual();
    // Switches to virtual time, starting from the current readings.
    static void useVirtual();
    static void useReal();
    // Moves virtual time forward; does nothing in real mode.
    static void advanceVirtual(Nanos by);
    static void setVirtualNow(Nanos at);

    static Nanos fromSeconds(TimeInterval seconds);
};

}  // namespace foundation
