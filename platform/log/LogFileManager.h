#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/log/LogFileInfo.h"

namespace logging {

// Names, lists and prunes the log files of one folder. Files are named
// "<bundle identifier> <yyyy-MM-dd--HH-mm-ss-SSS>.log", with " <n>" before
// the extension when that name is taken; names sort by creation.
class LogFileManager {
public:
    // Library/Caches/Logs under the data root when directory is empty.
    explicit LogFileManager(std::filesystem::path directory = {});

    const std::filesystem::path& logsDirectory() const { return directory_; }
    size_t maximumNumberOfLogFiles() const { return maximumFiles_; }
    // 0 keeps every file.
    void setMaximumNumberOfLogFiles(size_t count) { maximumFiles_ = count; }

    // Creates a new empty file and returns its information.
    std::optional<LogFileInfo> createNewLogFile(foundation::Date now);
    bool isLogFile(const std::string& fileName) const;
    // Newest first.
    std::vector<LogFileInfo> sortedLogFileInfos() const;
    // Keeps the newest maximumNumberOfLogFiles files, never the one in use.
    void deleteOldLogFiles(const std::filesystem::path& inUse = {});

private:
    std::string prefix_;
    std::filesystem::path directory_;
    size_t maximumFiles_ = 5;
};

}  // namespace logging
