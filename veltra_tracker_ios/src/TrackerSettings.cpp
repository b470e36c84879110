#include "veltra_tracker_ios/src/TrackerSettings.h"

#include <mutex>

namespace veltra {
namespace {

std::mutex settingsMutex;

TrackerSettings& stored() {
    static TrackerSettings settings;
    return settings;
}

}  // namespace

TrackerSettings TrackerSettings::current() {
    std::lock_guard lock(settingsMutex);
    return stored();
}

void TrackerSettings::set(const TrackerSettings& settings) {
    std::lock_guard lock(settingsMutex);
    stored() = settings;
}

void TrackerSettings::reset() { set(TrackerSettings{}); }

}  // namespace veltra
