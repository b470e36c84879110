#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "veltra_tracker_ios/src/records/Action.h"
#include "veltra_tracker_ios/src/records/Version.h"

namespace veltra {

// One play of a video, live broadcast or station. A report sends what is
// set or recorded and empties it, so the next report carries only news.
struct VideoPlay {
    int64_t timestamp = 0;  // creation time, ms since the epoch
    std::string id;         // play id: 32 hexadecimal characters
    std::string appId;
    std::string widgetId;  // empty when no widget hosts the play
    std::string appRunId;
    Version appVer;
    PropMap props;             // pending record properties
    std::vector<Action> acts;  // pending steps, in recording order
    int32_t heartCount = 0;    // heartbeats over the whole play; never reset
    std::string videoId;
    int32_t videoLength = -1;  // as the caller passes it; -1 = not set
    std::string url;
    std::string from;
    std::string playerVersion;
    std::string station;
    std::string liveId;
    int32_t type = 0;  // video type code; 0 = not set
    std::string bitStream;
    int32_t userType = 0;      // 0 = not set
    int32_t networkModel = 0;  // 0 = not set
    std::string caller;        // repeated in every report
};

}  // namespace veltra
