#include "platform/foundation/StartupTrace.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace foundation {
namespace {

// The launcher's start time in nanoseconds, or -1 when not tracing.
long long launchedAt() {
    static const long long launched = [] {
        const char* text = std::getenv("WN_STARTUP_TRACE");
        char* end = nullptr;
        const long long value = text ? std::strtoll(text, &end, 10) : -1;
        return text && end != text && *end == '\0' && value > 0 ? value : -1;
    }();
    return launched;
}

}  // namespace

void StartupTrace::mark(const char* step) {
    const long long launched = launchedAt();
    if (launched < 0) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long nanos = now.tv_sec * 1000000000LL + now.tv_nsec - launched;
    std::fprintf(stderr, "startup: %s %.3f\n", step, nanos / 1e6);
}

void StartupTrace::markOnce(const char* step) {
    if (launchedAt() < 0) return;
    static std::mutex mutex;
    static std::set<std::string> marked;
    {
        std::lock_guard lock(mutex);
        if (!marked.insert(step).second) return;
    }
    mark(step);
}

}  // namespace foundation
