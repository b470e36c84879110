#include "engine/core/common/DeviceProbe.h"

#include <atomic>
#include <mutex>

#include "engine/core/common/LinuxDeviceProbe.h"

namespace core::common {

namespace {

std::atomic<DeviceProbe*> installed{nullptr};

// Every probe ever installed stays alive until the process ends, so a thread
// still reading a replaced probe never meets a destroyed object.
void Retain(std::shared_ptr<DeviceProbe> probe) {
    static std::mutex guard;
    static std::vector<std::shared_ptr<DeviceProbe>> kept;
    std::lock_guard<std::mutex> lock(guard);
    kept.push_back(std::move(probe));
}

DeviceProbe& LinuxProbe() {
    static LinuxDeviceProbe probe;
    return probe;
}

}  // namespace

DeviceProbe& DeviceProbe::Current() {
    DeviceProbe* probe = installed.load(std::memory_order_acquire);
    return probe != nullptr ? *probe : LinuxProbe();
}

void DeviceProbe::Install(std::shared_ptr<DeviceProbe> probe) {
    DeviceProbe* raw = probe.get();
    if (probe) Retain(std::move(probe));
    installed.store(raw, std::memory_order_release);
}

}  // namespace core::common
