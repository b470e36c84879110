#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/common/DiskInfo.h"
#include "engine/core/common/MemoryInfo.h"
#include "engine/core/common/NetworkInterface.h"
#include "engine/core/common/ProcessInfo.h"

namespace core::common {

// Processor tick counters summed over all processors (USER_HZ ticks).
struct ProcessorTicks {
    int32_t coreCount = 0;
    int64_t user = 0;
    int64_t nice = 0;
    int64_t system = 0;
    int64_t idle = 0;
    int64_t ioWait = 0;
    int64_t irq = 0;
    int64_t softIrq = 0;
};

// One IPv4 (or other) address entry of a network interface as the operating
// system lists it. The address is host order.
struct InterfaceAddress {
    std::string name;
    uint32_t index = 0;
    bool up = false;
    bool ipv4 = false;
    uint32_t address = 0;
    bool hasLinkRecord = false;  // hardware address read
    uint32_t linkFamily = 0;
    uint8_t hardwareAddress[6] = {};
};

// The engine's one window onto the device: its clocks and its raw figures.
// The clock, time and System helpers read only through the current probe,
// so tests can install fixed figures and a clock they move themselves.
// Every Read* returns false with errno set when the figures cannot be read.
class DeviceProbe {
public:
    virtual ~DeviceProbe() = default;

    // Microseconds: time of day since 1970, a clock that never jumps, and
    // time since boot (suspend included).
    virtual int64_t WallClockMicroseconds() = 0;
    virtual int64_t MonotonicMicroseconds() = 0;
    virtual int64_t BootClockMicroseconds() = 0;

    virtual bool ReadProcessorTicks(ProcessorTicks& ticks) = 0;
    // Fills the byte counts; the percentage is the caller's.
    virtual bool ReadMemory(MemoryInfo& info) = 0;
    virtual bool ReadDisk(const std::string& path, DiskInfo& info) = 0;
    virtual bool ReadCurrentProcess(ProcessInfo& info) = 0;
    virtual bool ReadInterfaces(std::vector<InterfaceAddress>& entries) = 0;
    // Fills the traffic counters of the named interface.
    virtual bool ReadInterfaceTraffic(const std::string& name, NetworkInterface& record) = 0;
    virtual std::string ReadHostName() = 0;

    // The probe in use: the Linux one unless a test installed another.
    static DeviceProbe& Current();
    // Installs a probe for the whole process; null restores the Linux probe.
    static void Install(std::shared_ptr<DeviceProbe> probe);
};

}  // namespace core::common
