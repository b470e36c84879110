#include "engine/core/common/LogScope.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/common/Log.h"
#include "engine/core/common/StringFormat.h"

namespace core::common {

namespace {

// Room for a scope name, a line number and nearly every pattern of the engine.
constexpr size_t kPatternRoom = 512;
// "(", a line number of up to ten digits and ")::".
constexpr size_t kLineRoom = 14;

}  // namespace

int LogScope::operator()(LogSite site, const char* format, ...) const {
    // The log may not exist yet (a refused start) or any more (after exit).
    Log* log = Log::Instance();
    if (log == nullptr || (log->GetLevelMask() & site.level) == 0) return 0;
    // The name and the line become part of the pattern, so the outputs and
    // the hook format one finished line from the caller's arguments alone.
    // Built on the stack: a line costs no allocation for its pattern.
    char pattern[kPatternRoom];
    const size_t nameLength = strlen(name_);
    const size_t formatLength = strlen(format);
    std::string longPattern;
    const char* prefixed = pattern;
    if (nameLength + kLineRoom + formatLength >= sizeof(pattern)) {
        longPattern = FormatString("%s(%u)::", name_, site.line) + format;
        prefixed = longPattern.c_str();
    } else {
        char* at = pattern;
        memcpy(at, name_, nameLength);
        at += nameLength;
        *at++ = '(';
        at = std::to_chars(at, at + 10, site.line).ptr;
        memcpy(at, ")::", 3);
        memcpy(at + 3, format, formatLength + 1);
    }
    va_list arguments;
    va_start(arguments, format);
    int written = log->LogV(site.level, prefixed, arguments);
    va_end(arguments);
    return written;
}

}  // namespace core::common
