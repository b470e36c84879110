#include "engine/core/common/System.h"

#include <unistd.h>

#include "engine/core/common/DeviceProbe.h"
#include "engine/core/common/Process.h"

namespace core::common {

namespace {

double Percent(double part, double whole) { return part / whole * 100.0; }

}  // namespace

bool System::Update() {
    ProcessorTicks ticks;
    const bool read = DeviceProbe::Current().ReadProcessorTicks(ticks);
    coreCount = ticks.coreCount > 0 ? ticks.coreCount : 1;

    const int64_t previousBusy = userTime + niceTime + systemTime;
    const int64_t previousTotal = GetTotalTicks();
    const bool firstSample = systemTime == 0;
    userTime = ticks.user;
    niceTime = ticks.nice;
    systemTime = ticks.system;
    idleTime = ticks.idle;
    ioWaitTime = ticks.ioWait;
    irqTime = ticks.irq;
    softIrqTime = ticks.softIrq;

    const int64_t busy = userTime + niceTime + systemTime;
    const int64_t total = GetTotalTicks();
    if (firstSample) {
        usagePercent = total > 0 ? Percent(busy, total) : 0.0;
    } else if (busy > previousBusy && total > previousTotal) {
        usagePercent = Percent(busy - previousBusy, total - previousTotal);
    } else {
        usagePercent = 0.0;
    }
    return read;
}

int64_t System::GetTotalTicks() const {
    return userTime + niceTime + systemTime + idleTime + ioWaitTime + irqTime + softIrqTime;
}

bool System::GetMemoryInfo(MemoryInfo& info) {
    const bool read = DeviceProbe::Current().ReadMemory(info);
    if (info.availableBytes < info.totalBytes) {
        info.usagePercent = Percent(info.totalBytes - info.availableBytes, info.totalBytes);
    }
    return read;
}

bool System::GetDiskInfo(const std::string& path, DiskInfo& info) {
    if (!DeviceProbe::Current().ReadDisk(path, info)) return false;
    if (info.free < info.total) info.usagePercent = Percent(info.total - info.free, info.total);
    return true;
}

bool System::GetCurrentProcessInfo(ProcessInfo& info) {
    if (!DeviceProbe::Current().ReadCurrentProcess(info)) {
        info.id = GetProcessId();
        info.parentId = static_cast<uint32_t>(getppid());
    }
    return true;
}

bool System::GetProcessList(std::vector<ProcessInfo>& list) {
    list.clear();
    return true;
}

std::string System::GetHostName() { return DeviceProbe::Current().ReadHostName(); }

std::string System::GetCurrentProcessName() {
    ProcessInfo info;
    GetCurrentProcessInfo(info);
    const size_t colon = info.commandLine.find(':');
    if (colon == std::string::npos || colon == 0) return info.commandLine;
    return info.commandLine.substr(0, colon);
}

}  // namespace core::common
