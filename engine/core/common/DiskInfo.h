#pragma once
#include <cstdint>

namespace core::common {

// One file system, in bytes.
struct DiskInfo {
    uint64_t total = 0;
    uint64_t free = 0;
    uint64_t available = 0;  // free to an unprivileged user
    double usagePercent = 0.0;
};

}  // namespace core::common
