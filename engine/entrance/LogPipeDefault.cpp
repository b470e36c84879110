#include "engine/entrance/LogPipeDefault.h"

#include <cstring>

#include "engine/core/common/Log.h"
#include "engine/core/common/StringFormat.h"

namespace core::entrance {

LogPipeDefault::~LogPipeDefault() { Close(); }

bool LogPipeDefault::Open() {
    if (common::Log* log = common::Log::Instance()) log->SetHook(&LogPipeDefault::OnLog, this);
    return true;
}

bool LogPipeDefault::Close() {
    LogPipe::Close();
    if (common::Log* log = common::Log::Instance()) log->SetHook(nullptr, nullptr);
    return true;
}

void LogPipeDefault::OnLog(void* userData, uint32_t level, const char* format, va_list arguments) {
    auto* pipe = static_cast<LogPipe*>(userData);
    // The log hands its finished lines as a bare "%s": kept without a copy
    // of their own.
    if (strcmp(format, "%s") == 0) {
        va_list copy;
        va_copy(copy, arguments);
        const char* text = va_arg(copy, const char*);
        va_end(copy);
        if (text != nullptr) {
            pipe->AppendText(static_cast<int32_t>(level), text);
            return;
        }
    }
    pipe->Append(static_cast<int32_t>(level), "", common::FormatStringV(format, arguments));
}

}  // namespace core::entrance
