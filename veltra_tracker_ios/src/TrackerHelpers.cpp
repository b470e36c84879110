#include "veltra_tracker_ios/src/TrackerHelpers.h"

#include <sys/time.h>

#include <cstdarg>
#include <cstdio>
#include <random>

#include "platform/foundation/Uuid.h"
#include "platform/log/Log.h"

namespace veltra {

int64_t currentTimeMs() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return int64_t(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

std::string newUuidString() { return foundation::makeUuidString(); }

std::string replaceAll(const std::string& text, char from, const std::string& to) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c == from)
            result += to;
        else
            result += c;
    }
    return result;
}

void trackerLog(const char* name, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    logging::Log::logFormat(logging::kFlagInfo, 0, __FILE__, __func__, __LINE__, "[%s] %s", name, text);
}

}  // namespace veltra
