#include "veltra_tracker_ios/src/records/ProcessIdentity.h"

#include <mutex>

namespace veltra {
namespace {

// Written once at start-up but read from the send queues, hence the lock.
std::mutex identityMutex;
std::string startIdValue;
std::string deviceModelValue;

}  // namespace

std::string processStartId() {
    std::lock_guard lock(identityMutex);
    return startIdValue;
}

std::string processDeviceModel() {
    std::lock_guard lock(identityMutex);
    return deviceModelValue;
}

void setProcessStartId(const std::string& startId) {
    std::lock_guard lock(identityMutex);
    startIdValue = startId;
}

void setProcessDeviceModel(const std::string& model) {
    std::lock_guard lock(identityMutex);
    deviceModelValue = model;
}

}  // namespace veltra
