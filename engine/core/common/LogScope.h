#pragma once
#include <cstdint>
#include <source_location>

#include "engine/core/common/LogLevel.h"

namespace core::common {

// The level of one log call and the source line it stands on; the compiler
// fills the line in where the level is given.
struct LogSite {
    LogSite(LogLevel level, std::source_location where = std::source_location::current())
        : level(level), line(where.line()) {}

    uint32_t level;
    uint32_t line;
};

// The name a file writes its engine log lines under: every message starts
// with "<name>(<line>)::", e.g. "logic::base::Channel(120)::". A file keeps
// one as a constant and calls it with the level:
//   kLog(kLogInfo, "Open channel(%s)", id.c_str());
class LogScope {
public:
    constexpr explicit LogScope(const char* name) : name_(name) {}

    // Returns the characters written to all outputs, 0 when the level is
    // disabled or there is no log. A fatal message ends the process as
    // Log::Fatal does.
    int operator()(LogSite site, const char* format, ...) const __attribute__((format(printf, 3, 4)));

private:
    const char* name_;
};

}  // namespace core::common
