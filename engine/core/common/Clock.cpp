#include "engine/core/common/Clock.h"

#include <atomic>

#include "engine/core/common/DeviceProbe.h"

namespace core::common {

namespace {

// Offset from the monotonic clock to the time of day, taken once per probe.
// Racing first callers each store a candidate; they differ by microseconds.
std::atomic<int64_t> tickOffset{0};
std::atomic<const DeviceProbe*> tickOffsetProbe{nullptr};

}  // namespace

int64_t GetTickMicroseconds() {
    DeviceProbe& probe = DeviceProbe::Current();
    if (tickOffsetProbe.load(std::memory_order_acquire) != &probe) {
        tickOffset.store(probe.WallClockMicroseconds() - probe.MonotonicMicroseconds(), std::memory_order_relaxed);
        tickOffsetProbe.store(&probe, std::memory_order_release);
    }
    return probe.MonotonicMicroseconds() + tickOffset.load(std::memory_order_relaxed);
}

int64_t GetSystemTimeMicroseconds() { return DeviceProbe::Current().WallClockMicroseconds(); }

int64_t GetUptimeMicroseconds() {
    const int64_t uptime = DeviceProbe::Current().BootClockMicroseconds();
    return uptime > 0 ? uptime : 0;
}

int64_t GetBootTime() {
    DeviceProbe& probe = DeviceProbe::Current();
    const int64_t uptime = probe.BootClockMicroseconds();
    if (uptime <= 0) return 0;
    return (probe.WallClockMicroseconds() - uptime) / 1000000;
}

}  // namespace core::common
