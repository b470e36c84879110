#pragma once
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/common/DeviceProbe.h"
#include "engine/core/common/LinuxDeviceProbe.h"

namespace core::common {

// A device with figures the test sets, and clocks that move only when the
// test advances them. Starts at the real time of day so file times agree.
class FixedDeviceProbe : public DeviceProbe {
public:
    FixedDeviceProbe() {
        LinuxDeviceProbe real;
        wall = real.WallClockMicroseconds();
    }

    void Advance(int64_t microseconds) {
        wall += microseconds;
        monotonic += microseconds;
        boot += microseconds;
    }

    int64_t WallClockMicroseconds() override { return wall; }
    int64_t MonotonicMicroseconds() override { return monotonic; }
    int64_t BootClockMicroseconds() override { return boot; }
    bool ReadProcessorTicks(ProcessorTicks& out) override { return Give(ticks, out); }
    bool ReadMemory(MemoryInfo& out) override { return Give(memory, out); }
    bool ReadDisk(const std::string&, DiskInfo& out) override { return Give(disk, out); }
    bool ReadCurrentProcess(ProcessInfo& out) override { return Give(process, out); }
    bool ReadInterfaces(std::vector<InterfaceAddress>& out) override { return Give(interfaces, out); }
    bool ReadInterfaceTraffic(const std::string& name, NetworkInterface& record) override {
        const auto found = traffic.find(name);
        if (found == traffic.end()) return false;
        record = found->second;
        return true;
    }
    std::string ReadHostName() override { return hostName; }

    int64_t wall = 0;
    int64_t monotonic = 5000000;
    int64_t boot = 3600000000;  // an hour since boot
    bool readable = true;       // false makes every Read* fail with EIO
    ProcessorTicks ticks;
    MemoryInfo memory;
    DiskInfo disk;
    ProcessInfo process;
    std::vector<InterfaceAddress> interfaces;
    std::map<std::string, NetworkInterface> traffic;
    std::string hostName = "fixed-host";

private:
    template <typename T>
    bool Give(const T& value, T& out) {
        if (!readable) {
            errno = EIO;
            return false;
        }
        out = value;
        return true;
    }
};

// Installs a FixedDeviceProbe for the life of the object.
class InstalledProbe {
public:
    InstalledProbe() : probe_(std::make_shared<FixedDeviceProbe>()) { DeviceProbe::Install(probe_); }
    ~InstalledProbe() { DeviceProbe::Install(nullptr); }
    FixedDeviceProbe* operator->() { return probe_.get(); }
    FixedDeviceProbe& operator*() { return *probe_; }

private:
    std::shared_ptr<FixedDeviceProbe> probe_;
};

}  // namespace core::common
