#include "veltra_tracker_ios/src/TrackerSettings.h"

#include <mutex>

namespace veltra {
namespace {

// Never destroyed: the send queues read the settings until the process ends.
struct Stored {
    std::mutex mutex;
    TrackerSettings settings;
};

Stored& stored() {
    static Stored* const state = new Stored();
    return *state;
}

}  // namespace

TrackerSettings TrackerSettings::current() {
    std::lock_guard lock(stored().mutex);
    return stored().settings;
}

void TrackerSettings::set(const TrackerSettings& settings) {
    std::lock_guard lock(stored().mutex);
    stored().settings = settings;
}

void TrackerSettings::reset() { set(TrackerSettings{}); }

}  // namespace veltra
