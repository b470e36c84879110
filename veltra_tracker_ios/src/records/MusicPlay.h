#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "veltra_tracker_ios/src/records/Action.h"
#include "veltra_tracker_ios/src/records/Version.h"

namespace veltra {

// One play of a song or a station; reported like a video play, each report
// carrying only what is new.
struct MusicPlay {
    std::string songId;
    bool songIdReported = false;  // the song id is sent once per play
    std::string albumId;
    int32_t musicLength = -1;  // as the caller passes it; -1 = not set
    std::string bitStream;
    std::string from;
    std::string station;
    int32_t nwModel = 0;     // network model code; 0 = not set
    std::string preMusicId;  // play id of the play before this one
    int64_t timestamp = 0;   // creation time, ms since the epoch
    std::string id;          // play id: 32 hexadecimal characters
    std::string appId;
    Version appVer;
    std::string appRunId;
    std::string widgetId;  // empty when no widget hosts the play
    PropMap props;
    std::vector<Action> acts;
};

}  // namespace veltra
