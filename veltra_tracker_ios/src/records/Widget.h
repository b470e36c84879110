#pragma once
#include <cstdint>
#include <string>

#include "veltra_tracker_ios/src/records/Action.h"
#include "veltra_tracker_ios/src/records/Version.h"

namespace veltra {

// One widget of an application; a report reads it without changing it.
struct Widget {
    int64_t timestamp = 0;  // creation time, ms since the epoch
    std::string id;         // the widget id
    std::string appId;
    Version appVer;
    std::string appRunId;
    PropMap props;
    bool update = false;
};

}  // namespace veltra
