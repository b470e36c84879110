#include "platform/log/Logger.h"

#include <utility>

#include "platform/foundation/DateFormatter.h"

namespace logging {

Logger::~Logger() {
    if (formatter_) formatter_->willRemoveFromLogger(this);
}

std::string Logger::defaultLine(const LogMessage& message) {
    thread_local foundation::DateFormatter formatter("yyyy/MM/dd HH:mm:ss:SSS");
    formatter.setTimeZone(foundation::TimeZone::defaultZone());
    return formatter.string(message.timestamp) + "  " + message.message;
}

void Logger::logMessage(const LogMessage& message) {
    auto formatter = logFormatter();
    std::string line = formatter ? formatter->formatLogMessage(message) : defaultLine(message);
    if (formatter && line.empty()) return;
    writeLine(line, message);
}

void Logger::setLogFormatter(std::shared_ptr<LogFormatter> formatter) {
    std::shared_ptr<LogFormatter> previous;
    {
        std::lock_guard lock(formatterMutex_);
        previous = std::exchange(formatter_, formatter);
    }
    if (previous) previous->willRemoveFromLogger(this);
    if (formatter) formatter->didAddToLogger(this);
}

std::shared_ptr<LogFormatter> Logger::logFormatter() const {
    std::lock_guard lock(formatterMutex_);
    return formatter_;
}

}  // namespace logging
