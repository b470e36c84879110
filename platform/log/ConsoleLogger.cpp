#include "platform/log/ConsoleLogger.h"

#include <unistd.h>

namespace logging {

void ConsoleLogger::writeLine(const std::string& line, const LogMessage& message) {
    const char* colour = nullptr;
    if (colors_ && ::isatty(::fileno(stream_))) {
        if (message.flag == kFlagError)
            colour = "\033[31m";
        else if (message.flag == kFlagWarning)
            colour = "\033[33m";
    }
    if (colour)
        std::fprintf(stream_, "%s%s\033[0m\n", colour, line.c_str());
    else
        std::fprintf(stream_, "%s\n", line.c_str());
    std::fflush(stream_);
}

}  // namespace logging
