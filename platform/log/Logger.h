#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "platform/log/LogFormatter.h"
#include "platform/log/LogMessage.h"

namespace logging {

// A destination of log lines. Without a formatter the line is the
// framework's own: "yyyy/MM/dd HH:mm:ss:SSS  message".
class Logger {
public:
    virtual ~Logger();

    void logMessage(const LogMessage& message);

    void setLogFormatter(std::shared_ptr<LogFormatter> formatter);
    std::shared_ptr<LogFormatter> logFormatter() const;

    static std::string defaultLine(const LogMessage& message);

protected:
    // Writes one formatted line (without a line end).
    virtual void writeLine(const std::string& line, const LogMessage& message) = 0;

private:
    mutable std::mutex formatterMutex_;
    std::shared_ptr<LogFormatter> formatter_;
};

}  // namespace logging
