#pragma once
#include <cstdint>

// The engine's time bases, all read through the current DeviceProbe.
namespace core::common {

// Microseconds since 1970 that never jump: a monotonic clock aligned once,
// at the first call, to the time of day. Every time-out, age, speed and
// interval of the engine is measured on it.
int64_t GetTickMicroseconds();

// The time of day in microseconds since 1970.
int64_t GetSystemTimeMicroseconds();

// Microseconds since the device booted; 0 when that cannot be read.
int64_t GetUptimeMicroseconds();

// The device's boot time in seconds since 1970; 0 when it cannot be read.
int64_t GetBootTime();

}  // namespace core::common
