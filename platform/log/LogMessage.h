#pragma once
#include <string>

#include "platform/foundation/Date.h"

namespace logging {

// Message flags; a logger's level is a mask of them.
enum LogFlag : int { kFlagError = 1, kFlagWarning = 2, kFlagInfo = 4, kFlagDebug = 8, kFlagVerbose = 16 };
constexpr int kLevelAll = kFlagError | kFlagWarning | kFlagInfo | kFlagDebug | kFlagVerbose;

struct LogMessage {
    std::string message;
    int flag = kFlagError;
    int context = 0;
    std::string file;  // as __FILE__ gives it
    std::string function;
    int line = 0;
    foundation::Date timestamp;
    std::string threadId;    // decimal id of the logging thread
    std::string threadName;  // "main" on the main run loop's thread, else empty
};

}  // namespace logging
