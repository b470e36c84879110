#pragma once
#include "engine/core/common/DeviceProbe.h"

namespace core::common {

// Device figures from Linux: clock_gettime, /proc, statvfs, getifaddrs and
// SIOCGIFHWADDR. The /proc parsers are public so they can be checked on
// fixed texts; each returns false on text it cannot read.
class LinuxDeviceProbe : public DeviceProbe {
public:
    int64_t WallClockMicroseconds() override;
    int64_t MonotonicMicroseconds() override;
    int64_t BootClockMicroseconds() override;
    bool ReadProcessorTicks(ProcessorTicks& ticks) override;
    bool ReadMemory(MemoryInfo& info) override;
    bool ReadDisk(const std::string& path, DiskInfo& info) override;
    bool ReadCurrentProcess(ProcessInfo& info) override;
    bool ReadInterfaces(std::vector<InterfaceAddress>& entries) override;
    bool ReadInterfaceTraffic(const std::string& name, NetworkInterface& record) override;
    std::string ReadHostName() override;

    // The "cpu" line of /proc/stat.
    static bool ParseProcessorTicks(const std::string& procStat, ProcessorTicks& ticks);
    // /proc/meminfo (values in kB).
    static bool ParseMemoryInfo(const std::string& procMeminfo, MemoryInfo& info);
    // One interface's line of /proc/net/dev.
    static bool ParseInterfaceTraffic(const std::string& procNetDev, const std::string& name, NetworkInterface& record);
    // /proc/self/stat: threads, sizes and processor times. ticksPerSecond is
    // the USER_HZ of the times, pageSize the unit of the resident size and
    // uptimeSeconds the device's uptime, which gives the average usage.
    static bool ParseProcessStat(const std::string& procStat, ProcessInfo& info, int64_t ticksPerSecond,
                                 int64_t pageSize, double uptimeSeconds);
};

}  // namespace core::common
