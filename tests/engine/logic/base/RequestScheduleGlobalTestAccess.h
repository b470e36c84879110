#pragma once
#include <cstdint>

#include "engine/logic/base/RequestScheduleGlobal.h"

namespace logic::base {

// The tests' way into the uplink estimate and its detection state, to start a
// case from an estimate, a window or a detection period of their own.
struct RequestScheduleGlobalTestAccess {
    explicit RequestScheduleGlobalTestAccess(RequestScheduleGlobal& global)
        : estimatedUplinkSpeed(global.estimatedUplinkSpeed_),
          windowStartTime(global.windowStartTime_),
          detectionWanted(global.detectionWanted_),
          detectionPeriod(global.detectionPeriod_) {}

    uint32_t& estimatedUplinkSpeed;
    int64_t& windowStartTime;
    bool& detectionWanted;
    int64_t& detectionPeriod;
};

inline RequestScheduleGlobalTestAccess Edit(RequestScheduleGlobal& global) {
    return RequestScheduleGlobalTestAccess(global);
}

}  // namespace logic::base
