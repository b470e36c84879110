#pragma once
#include <memory>
#include <string>

namespace foundation {
class DateFormatter;
}

// Naming rules of daily log files, "WNLog_yyyy-MM-dd.log".
class WNCustomLogFileManager {
public:
    static constexpr const char* kPrefix = "WNLog_";
    static constexpr const char* kDatePattern = "yyyy'-'MM'-'dd'";

    static std::shared_ptr<WNCustomLogFileManager> sharedInstance();

    std::string newLogFileName() const;
    bool isLogFile(const std::string& fileName) const;
    // One per thread: the device's time zone and locale apply.
    static const foundation::DateFormatter& logFileDateFormatter();
};
