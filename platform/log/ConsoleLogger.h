#pragma once
#include <cstdio>

#include "platform/log/Logger.h"

namespace logging {

// Writes each line with a line end to standard error; with colours on and
// a terminal there, errors are red and warnings yellow.
class ConsoleLogger : public Logger {
public:
    explicit ConsoleLogger(FILE* stream = stderr) : stream_(stream) {}
    void setColorsEnabled(bool enabled) { colors_ = enabled; }

protected:
    void writeLine(const std::string& line, const LogMessage& message) override;

private:
    FILE* stream_;
    bool colors_ = false;
};

}  // namespace logging
