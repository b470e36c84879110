#include "platform/foundation/Device.h"

namespace foundation {
namespace {

std::mutex factsMutex;

Device::Facts& stored() {
    static Device::Facts facts;
    return facts;
}

}  // namespace

Device::Facts Device::current() {
    std::lock_guard lock(factsMutex);
    return stored();
}

void Device::setCurrentForTesting(const Facts& facts) {
    std::lock_guard lock(factsMutex);
    stored() = facts;
}

void Device::resetForTesting() { setCurrentForTesting(Facts{}); }

}  // namespace foundation
