#include "Classes/Helpers/Log/WNCustomLogFormatter.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/log/LogMessage.h"

// Made up front: lines of one logger may be formatted on several threads
// at once, so the formatter must not be created lazily.
WNCustomLogFormatter::WNCustomLogFormatter()
    : threadUnsafeDateFormatter_(std::make_unique<foundation::DateFormatter>(kDateFormatString)) {}
WNCustomLogFormatter::~WNCustomLogFormatter() = default;

std::shared_ptr<WNCustomLogFormatter> WNCustomLogFormatter::sharedInstance() {
    static const auto instance = std::make_shared<WNCustomLogFormatter>();
    return instance;
}

std::string WNCustomLogFormatter::getLogLevelDes(int32_t flag) {
    switch (flag) {
        case logging::kFlagError: return "EVEN";
        case logging::kFlagWarning: return "WARN";
        case logging::kFlagInfo: return "INFO";
        case logging::kFlagDebug: return "DEBU";
        case logging::kFlagVerbose: return "VERB";
        default: return "UNKN";
    }
}

std::string WNCustomLogFormatter::contextName(int context) {
    switch (context) {
        case 0: return "MyDemo";
        case 1: return "IMSDK";
        default: return {};
    }
}

std::string WNCustomLogFormatter::fileNameWithoutExtension(const std::string& path) {
    auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

const foundation::DateFormatter* WNCustomLogFormatter::dateFormatterInUse() {
    if (atomicLoggerCount_.load() <= 1) return threadUnsafeDateFormatter_.get();
    // Shared by loggers that format on their own threads: each thread keeps one.
    thread_local foundation::DateFormatter perThread(kDateFormatString);
    return &perThread;
}

std::string WNCustomLogFormatter::stringFromDate(foundation::Date date) {
    // Our formatters always write the Gregorian calendar, whatever the
    // user's calendar setting.
    return dateFormatterInUse()->string(date);
}

std::string WNCustomLogFormatter::formatLogMessage(const logging::LogMessage& message) {
    return stringFromDate(message.timestamp) + " [" + message.threadName + ":" + message.threadId + "] " +
           getLogLevelDes(message.flag) + "|" + contextName(message.context) + "|" +
           fileNameWithoutExtension(message.file) + ":" + std::to_string(message.line) + "|" + message.message;
}

void WNCustomLogFormatter::didAddToLogger(logging::Logger*) { atomicLoggerCount_.fetch_add(1); }

void WNCustomLogFormatter::willRemoveFromLogger(logging::Logger*) { atomicLoggerCount_.fetch_sub(1); }
