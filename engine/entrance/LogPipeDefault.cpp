#include "engine/entrance/LogPipeDefault.h"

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
    // The log hands its finished lines over as they are: kept without a copy
    // of their own.
    if (const char* text = common::BareText(format, arguments)) {
        pipe->AppendText(static_cast<int32_t>(level), text);
        return;
    }
    pipe->Append(static_cast<int32_t>(level), "", common::FormatStringV(format, arguments));
}

}  // namespace core::entrance
