#include "Classes/Helpers/Log/WNCustomLogFileManager.h"

#include <cstring>

#include "platform/foundation/DateFormatter.h"

std::shared_ptr<WNCustomLogFileManager> WNCustomLogFileManager::sharedInstance() {
    static const auto instance = std::make_shared<WNCustomLogFileManager>();
    return instance;
}

const foundation::DateFormatter& WNCustomLogFileManager::logFileDateFormatter() {
    thread_local const foundation::DateFormatter formatter(kDatePattern);
    return formatter;
}

std::string WNCustomLogFileManager::newLogFileName() const {
    return std::string(kPrefix) + logFileDateFormatter().string(foundation::Date::now()) + ".log";
}

bool WNCustomLogFileManager::isLogFile(const std::string& fileName) const {
    const std::string suffix = ".log";
    const size_t prefixLength = std::strlen(kPrefix);
    if (fileName.size() < prefixLength + suffix.size()) return false;
    if (fileName.compare(0, prefixLength, kPrefix) != 0) return false;
    if (fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    auto datePart = fileName.substr(prefixLength, fileName.size() - prefixLength - suffix.size());
    if (datePart.size() < 10) return false;
    return logFileDateFormatter().date(datePart).has_value();
}
