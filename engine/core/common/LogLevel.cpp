#include "engine/core/common/LogLevel.h"

namespace core::common {

const char* GetLogLevelName(uint32_t level) {
    switch (level) {
        case kLogNone: return "NON";
        case kLogTrace: return "TRC";
        case kLogInfo: return "INF";
        case kLogWarning: return "WRN";
        case kLogError: return "ERR";
        case kLogFatal: return "FTL";
        default: return "ALL";
    }
}

}  // namespace core::common
