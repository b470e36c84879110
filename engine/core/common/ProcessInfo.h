#pragma once
#include <cstdint>
#include <string>

namespace core::common {

// One process. Times are microseconds, sizes bytes.
struct ProcessInfo {
    std::string binaryPath;
    std::string commandLine;
    std::string workingPath;
    bool zombie = false;
    int32_t threadCount = 0;
    uint64_t virtualMemorySize = 0;
    uint64_t physicalMemorySize = 0;  // resident
    int64_t userTime = 0;
    int64_t kernelTime = 0;
    int64_t creationTime = 0;
    // Processor use in percent; callers set it negative to learn whether it was measured.
    double usagePercent = 0.0;
    uint32_t id = 0;
    uint32_t parentId = 0;
};

}  // namespace core::common
