#pragma once
#include <cstdint>

#include "engine/core/common/LogLevel.h"

namespace core::common {

// The level of one log call and the source line it stands on; the compiler
// fills the line in where the level is given. The builtin rather than
// std::source_location because clang 14 (the fuzzing and sanitizer builds)
// cannot compile the latter with the standard library of g++ 12.
struct LogSite {
    LogSite(LogLevel level, uint32_t line = __builtin_LINE()) : level(level), line(line) {}

    uint32_t level;
    uint32_t line;
};

// The name a file writes its engine log lines under: every message starts
// with "<name>(<line>)::", e.g. "logic::base::Channel(120)::". A file keeps
// one as a constant named after the file (files of one folder are compiled
// in one batch, where file-scope names must differ) and calls it with the
// level, the names brought in by log_names below:
//   namespace logic::base {
//   using namespace core::common::log_names;
//   constexpr LogScope kChannelLog{"logic::base::Channel"};
//   ...
//   kChannelLog(kLogInfo, "Open channel(%s)", id.c_str());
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

// The names a log call is written with, and nothing else, so a source file
// takes them all with one using-directive inside its own namespace. Headers
// never use it: the names would reach every includer.
namespace log_names {
using common::kLogError;
using common::kLogFatal;
using common::kLogInfo;
using common::kLogTrace;
using common::kLogWarning;
using common::LogScope;
}  // namespace log_names

}  // namespace core::common
