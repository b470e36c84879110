#pragma once
#include <string>

#include "platform/foundation/Date.h"

// The kit's log levels, as written in each line.
enum QMMediaPlayerLogLevel : int {
    QMMediaPlayerLogLevelInfo = 0,
    QMMediaPlayerLogLevelDebug = 1,
    QMMediaPlayerLogLevelWarn = 2,
    QMMediaPlayerLogLevelError = 3,
    QMMediaPlayerLogLevelFatal = 4,
};

// Writes one line of the kit's log, to the console and/or the daily log file
// as the registered configuration's loggingOption says (nothing before the
// kit is registered). Secrets of the stream requests are masked first. The
// function name is accepted and not written. Safe from any thread.
void QMMediaPlayerLog(int level, const char* file, int line, const char* function, const std::string& message);

// The day text of the daily log files, "yyyy-MM-dd" in GMT+08:00. Records it
// under kLastLoggingCreateDateKey when it changed.
std::string QMMediaPlayerLogFileDate(foundation::Date date);

inline constexpr const char* kLastLoggingCreateDateKey = "kLastLoggingCreateDateKey";

#define QM_LOG(level, message) QMMediaPlayerLog((level), __FILE__, __LINE__, __func__, (message))
#define QM_LOG_INFO(message) QM_LOG(QMMediaPlayerLogLevelInfo, message)
#define QM_LOG_DEBUG(message) QM_LOG(QMMediaPlayerLogLevelDebug, message)
#define QM_LOG_ERROR(message) QM_LOG(QMMediaPlayerLogLevelError, message)
