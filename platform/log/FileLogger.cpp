#include "platform/log/FileLogger.h"

namespace logging {

FileLogger::FileLogger(std::shared_ptr<LogFileManager> manager)
    : manager_(std::move(manager)), self_(std::make_shared<FileLogger*>(this)) {}

FileLogger::~FileLogger() {
    std::lock_guard lock(mutex_);
    if (rollTimer_) foundation::RunLoop::main().cancel(rollTimer_);
    closeFileLocked();
}

uint64_t FileLogger::maximumFileSize() const {
    std::lock_guard lock(mutex_);
    return maximumFileSize_;
}

void FileLogger::setMaximumFileSize(uint64_t bytes) {
    std::lock_guard lock(mutex_);
    maximumFileSize_ = bytes;
}

foundation::TimeInterval FileLogger::rollingFrequency() const {
    std::lock_guard lock(mutex_);
    return rollingFrequency_;
}

void FileLogger::setRollingFrequency(foundation::TimeInterval seconds) {
    std::lock_guard lock(mutex_);
    rollingFrequency_ = seconds;
    scheduleRollTimerLocked();
}

std::optional<LogFileInfo> FileLogger::currentLogFileInfo() {
    std::lock_guard lock(mutex_);
    rollIfAgedLocked();
    if (!openFileLocked()) return std::nullopt;
    return current_;
}

void FileLogger::rollLogFile() {
    std::lock_guard lock(mutex_);
    closeFileLocked();
}

void FileLogger::writeLine(const std::string& line, const LogMessage& message) {
    std::lock_guard lock(mutex_);
    rollIfAgedLocked();
    if (!openFileLocked()) return;
    std::string bytes = line + "\n";
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size()) current_->fileSize += bytes.size();
    std::fflush(file_);
    if (maximumFileSize_ > 0 && current_->fileSize >= maximumFileSize_) closeFileLocked();
}

bool FileLogger::openFileLocked() {
    if (file_) return true;
    auto info = manager_->createNewLogFile(foundation::Date::now());
    if (!info) return false;
    file_ = std::fopen(info->filePath.c_str(), "ae");
    if (!file_) return false;
    current_ = info;
    manager_->deleteOldLogFiles(info->filePath);
    scheduleRollTimerLocked();
    return true;
}

// The current file becomes an archived one; the next line begins a new file.
void FileLogger::closeFileLocked() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    current_.reset();
}

void FileLogger::rollIfAgedLocked() {
    if (!current_ || rollingFrequency_ <= 0) return;
    if (foundation::Date::now().timeIntervalSince(current_->creationDate) >= rollingFrequency_) closeFileLocked();
}

void FileLogger::scheduleRollTimerLocked() {
    auto& loop = foundation::RunLoop::main();
    if (rollTimer_) loop.cancel(rollTimer_);
    rollTimer_ = 0;
    if (!current_ || rollingFrequency_ <= 0) return;
    double age = foundation::Date::now().timeIntervalSince(current_->creationDate);
    std::weak_ptr<FileLogger*> weak = self_;
    rollTimer_ = loop.after(std::max(0.0, rollingFrequency_ - age), [weak] {
        auto self = weak.lock();
        if (!self) return;
        FileLogger* logger = *self;
        std::lock_guard lock(logger->mutex_);
        logger->rollTimer_ = 0;
        logger->rollIfAgedLocked();
    });
}

}  // namespace logging
