#pragma once
#include <cstdint>
#include <string>

#include "veltra_tracker_ios/src/records/Action.h"
#include "veltra_tracker_ios/src/records/Version.h"

namespace veltra {

// One user or system event of an application, reported once; a report
// reads it without changing it.
struct Event {
    int64_t timestamp = 0;  // creation time, ms since the epoch
    std::string appId;
    Version appVer;
    std::string widgetId;  // empty when the event happened outside a widget
    std::string id;        // the event's name
    std::string pushId;    // the push message that caused the event
    int32_t result = -1;   // event result code; -1 = not set
    std::string appRunId;
    PropMap props;
};

}  // namespace veltra
