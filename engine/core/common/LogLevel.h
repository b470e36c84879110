#pragma once
#include <cstdint>

namespace core::common {

// Log levels are single bits; masks combine them. 255 writes whatever the mask.
enum LogLevel : uint32_t {
    kLogNone = 0,
    kLogTrace = 1,
    kLogInfo = 2,
    kLogWarning = 4,
    kLogError = 8,
    kLogFatal = 16,
    kLogAlways = 255,
};

// "NON", "TRC", "INF", "WRN", "ERR", "FTL"; any other value "ALL".
const char* GetLogLevelName(uint32_t level);

}  // namespace core::common
