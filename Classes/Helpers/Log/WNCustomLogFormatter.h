#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/log/LogFormatter.h"

namespace foundation {
class DateFormatter;
}

// The application's own log line:
// "yyyy-MM-dd HH:mm:ss:SSS [thread:id] LEVEL|context|File:line|message".
// Installed on no logger by the application itself.
class WNCustomLogFormatter : public logging::LogFormatter {
public:
    static constexpr const char* kDateFormatString = "yyyy-MM-dd HH:mm:ss:SSS";

    WNCustomLogFormatter();
    ~WNCustomLogFormatter() override;
    static std::shared_ptr<WNCustomLogFormatter> sharedInstance();

    std::string formatLogMessage(const logging::LogMessage& message) override;
    void didAddToLogger(logging::Logger* logger) override;
    void willRemoveFromLogger(logging::Logger* logger) override;

    std::string stringFromDate(foundation::Date date);
    // Flags are matched as whole values: 3 is not an error and a warning.
    static std::string getLogLevelDes(int32_t flag);
    // Empty for contexts the application does not use.
    static std::string contextName(int context);
    // "/a/b/Name.ext" -> "Name".
    static std::string fileNameWithoutExtension(const std::string& path);

    int32_t atomicLoggerCount() const { return atomicLoggerCount_.load(); }
    // Which formatter the next line on this thread uses: the one kept by
    // this object while at most one logger holds it, else one per thread.
    const foundation::DateFormatter* dateFormatterInUse();

private:
    std::atomic<int32_t> atomicLoggerCount_{0};
    std::unique_ptr<foundation::DateFormatter> threadUnsafeDateFormatter_;
};
