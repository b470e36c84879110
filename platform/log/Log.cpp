#include "platform/log/Log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/foundation/RunLoop.h"

namespace logging {
namespace {

struct Registration {
    std::shared_ptr<Logger> logger;
    int levelMask;
};

// Never destroyed, with the loggers they hold: the playback tracker's send
// threads outlive main and may still log while the process exits.
std::mutex& registryMutex() {
    static auto* const mutex = new std::mutex;
    return *mutex;
}

std::vector<Registration>& registry() {
    static auto* const registrations = new std::vector<Registration>;
    return *registrations;
}

std::string currentThreadId() {
    std::ostringstream id;
    id << std::this_thread::get_id();
    return id.str();
}

}  // namespace

void Log::addLogger(std::shared_ptr<Logger> logger, int levelMask) {
    if (!logger) return;
    std::lock_guard lock(registryMutex());
    registry().push_back({std::move(logger), levelMask});
}

void Log::removeLogger(const std::shared_ptr<Logger>& logger) {
    std::lock_guard lock(registryMutex());
    std::erase_if(registry(), [&](const Registration& r) { return r.logger == logger; });
}

void Log::removeAllLoggers() {
    std::lock_guard lock(registryMutex());
    registry().clear();
}

std::vector<std::shared_ptr<Logger>> Log::allLoggers() {
    std::lock_guard lock(registryMutex());
    std::vector<std::shared_ptr<Logger>> loggers;
    for (const auto& r : registry()) loggers.push_back(r.logger);
    return loggers;
}

void Log::logText(int flag, int context, const char* file, const char* function, int line, const std::string& text) {
    LogMessage message{text,
                       flag,
                       context,
                       file ? file : "",
                       function ? function : "",
                       line,
                       foundation::Date::now(),
                       currentThreadId(),
                       foundation::RunLoop::isMainLoopThread() ? "main" : ""};
    // One message at a time, so lines of different threads never interleave.
    std::lock_guard lock(registryMutex());
    for (const auto& r : registry()) {
        if (r.levelMask & flag) r.logger->logMessage(message);
    }
}

void Log::logFormat(int flag, int context, const char* file, const char* function, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    logText(flag, context, file, function, line, text);
}

}  // namespace logging
