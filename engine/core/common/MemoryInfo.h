#pragma once
#include <cstdint>

namespace core::common {

// Physical memory of the device, in bytes.
struct MemoryInfo {
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
    uint64_t buffersBytes = 0;
    uint64_t cachedBytes = 0;
    uint64_t availableBytes = 0;  // what can be had without swapping
    double usagePercent = 0.0;
};

}  // namespace core::common
