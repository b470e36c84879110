#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/log/Logger.h"

namespace logging {

// The process's loggers. Every call is synchronous: when it returns, each
// logger whose level mask takes the flag has written the line.
class Log {
public:
    static void addLogger(std::shared_ptr<Logger> logger, int levelMask = kLevelAll);
    static void removeLogger(const std::shared_ptr<Logger>& logger);
    static void removeAllLoggers();
    // In the order they were added.
    static std::vector<std::shared_ptr<Logger>> allLoggers();

    // The text is written as it is (a "%" in it is not a directive).
    static void logText(int flag, int context, const char* file, const char* function, int line,
                        const std::string& text);
    static void logFormat(int flag, int context, const char* file, const char* function, int line, const char* format,
                          ...) __attribute__((format(printf, 6, 7)));
};

}  // namespace logging

// printf-style calls that record where they were made.
#define WN_LOG_AT(flag, format, ...) \
    ::logging::Log::logFormat(flag, 0, __FILE__, __func__, __LINE__, format __VA_OPT__(, ) __VA_ARGS__)
#define WN_LOG_ERROR(format, ...) WN_LOG_AT(::logging::kFlagError, format __VA_OPT__(, ) __VA_ARGS__)
#define WN_LOG_WARN(format, ...) WN_LOG_AT(::logging::kFlagWarning, format __VA_OPT__(, ) __VA_ARGS__)
#define WN_LOG_INFO(format, ...) WN_LOG_AT(::logging::kFlagInfo, format __VA_OPT__(, ) __VA_ARGS__)
#define WN_LOG_DEBUG(format, ...) WN_LOG_AT(::logging::kFlagDebug, format __VA_OPT__(, ) __VA_ARGS__)
#define WN_LOG_VERBOSE(format, ...) WN_LOG_AT(::logging::kFlagVerbose, format __VA_OPT__(, ) __VA_ARGS__)
// A ready text, logged as it is, at error level.
#define WN_LOG_ERROR_TEXT(text) ::logging::Log::logText(::logging::kFlagError, 0, __FILE__, __func__, __LINE__, text)
