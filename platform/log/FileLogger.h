#pragma once
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/log/LogFileManager.h"
#include "platform/log/Logger.h"

namespace logging {

// Appends lines to the current log file and starts a new one when the file
// reaches maximumFileSize bytes or becomes rollingFrequency seconds old (on
// the next line, and by a timer on the main run loop); old files are pruned
// by the file manager.
class FileLogger : public Logger {
public:
    explicit FileLogger(std::shared_ptr<LogFileManager> manager = std::make_shared<LogFileManager>());
    ~FileLogger() override;

    LogFileManager& logFileManager() { return *manager_; }

    uint64_t maximumFileSize() const;
    void setMaximumFileSize(uint64_t bytes);  // 0: no size limit
    foundation::TimeInterval rollingFrequency() const;
    void setRollingFrequency(foundation::TimeInterval seconds);  // 0: no age limit

    // The file being written (begun now when there is none yet).
    std::optional<LogFileInfo> currentLogFileInfo();
    void rollLogFile();

protected:
    void writeLine(const std::string& line, const LogMessage& message) override;

private:
    bool openFileLocked();
    void closeFileLocked();
    void scheduleRollTimerLocked();
    void rollIfAgedLocked();

    mutable std::mutex mutex_;
    std::shared_ptr<LogFileManager> manager_;
    uint64_t maximumFileSize_ = 1024 * 1024;
    foundation::TimeInterval rollingFrequency_ = 86400;
    std::optional<LogFileInfo> current_;
    FILE* file_ = nullptr;
    foundation::RunLoop::TimerId rollTimer_ = 0;
    std::shared_ptr<FileLogger*> self_;  // lets the timer find a living logger
};

}  // namespace logging
