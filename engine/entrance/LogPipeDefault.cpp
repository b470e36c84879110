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
    static_cast<LogPipe*>(userData)->Append(static_cast<int32_t>(level), "",
                                            common::FormatStringV(format, arguments));
}

}  // namespace core::entrance
