#pragma once
#include <cstdarg>
#include <cstdint>

#include "engine/entrance/LogPipe.h"

namespace core::entrance {

// The log pipe wired to the engine log: while open it is the log's hook, so
// every message that passes the log's level mask is kept.
class LogPipeDefault : public LogPipe {
public:
    LogPipeDefault() = default;
    ~LogPipeDefault() override;

    bool Open() override;
    bool Close() override;

    // The log's hook: formats the message and appends it with an empty tag.
    static void OnLog(void* userData, uint32_t level, const char* format, va_list arguments);
};

}  // namespace core::entrance
