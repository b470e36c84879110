#pragma once
#include <string>

#include "platform/log/LogMessage.h"

namespace logging {

class Logger;

// Turns a message into the line a logger writes; an empty result drops
// the message.
class LogFormatter {
public:
    virtual ~LogFormatter() = default;
    virtual std::string formatLogMessage(const LogMessage& message) = 0;
    virtual void didAddToLogger(Logger* logger) {}
    virtual void willRemoveFromLogger(Logger* logger) {}
};

}  // namespace logging
