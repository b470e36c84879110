#include "engine/core/common/LogScope.h"

#include <cstdarg>
#include <string>

#include "engine/core/common/Log.h"
#include "engine/core/common/StringFormat.h"

namespace core::common {

int LogScope::operator()(LogSite site, const char* format, ...) const {
    // The log may not exist yet (a refused start) or any more (after exit).
    Log* log = Log::Instance();
    if (log == nullptr || (log->GetLevelMask() & site.level) == 0) return 0;
    // The name and the line become part of the pattern, so the outputs and
    // the hook format one finished line from the caller's arguments alone.
    std::string prefixed = FormatString("%s(%u)::", name_, site.line);
    prefixed += format;
    va_list arguments;
    va_start(arguments, format);
    int written = log->LogV(site.level, prefixed.c_str(), arguments);
    va_end(arguments);
    return written;
}

}  // namespace core::common
