#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "veltra_tracker_ios/src/records/Action.h"
#include "veltra_tracker_ios/src/records/Version.h"

namespace veltra {

// One run of one application. The two holders say that the user id or the
// store changed and is still to be reported.
struct App {
    bool userHolder = false;
    bool storeHolder = false;
    std::string id;     // the application's name as reported
    std::string runId;  // ties together every report of this run
    Version version;
    std::string userId;
    int64_t timestamp = 0;  // creation time, ms since the epoch
    std::string appstore;   // the store the application came from
    PropMap props;          // pending properties and statistics
    std::vector<Action> acts;
};

}  // namespace veltra
