#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/common/DiskInfo.h"
#include "engine/core/common/MemoryInfo.h"
#include "engine/core/common/ProcessInfo.h"

namespace core::common {

// Figures about the device. An object keeps the last processor sample, so
// its usage is measured between two Update calls; the other probes keep no
// state. All figures come through the current DeviceProbe.
class System {
public:
    System() = default;
    virtual ~System() = default;

    // Samples the processors; the first sample gives the usage since boot.
    bool Update();
    // The sum of the seven tick counters.
    int64_t GetTotalTicks() const;

    // When the figures cannot be read, those already in info stay and only
    // the percentage is recomputed from them.
    static bool GetMemoryInfo(MemoryInfo& info);
    static bool GetDiskInfo(const std::string& path, DiskInfo& info);
    // usagePercent is left as it was when it cannot be measured.
    static bool GetCurrentProcessInfo(ProcessInfo& info);
    // The device offers no process list: true, and the list stays empty.
    static bool GetProcessList(std::vector<ProcessInfo>& list);
    static std::string GetHostName();
    // The current command line up to its first ":".
    static std::string GetCurrentProcessName();

    int32_t coreCount = 1;
    // Processor ticks summed over all processors.
    int64_t userTime = 0;
    int64_t niceTime = 0;
    int64_t systemTime = 0;
    int64_t idleTime = 0;
    int64_t ioWaitTime = 0;
    int64_t irqTime = 0;
    int64_t softIrqTime = 0;
    double usagePercent = 0.0;
};

}  // namespace core::common
