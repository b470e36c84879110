#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace core::common {

// When a file output starts a new file: at sizeCapacity bytes, and in backup
// mode also after timeCapacity seconds (backups then get time-stamped names).
struct LogRotation {
    uint64_t sizeCapacity = 1048576;
    uint32_t timeCapacity = 86400;
    bool backupMode = false;
};

// One destination of log lines: a console stream or a rotating file.
class LogOutput {
public:
    enum Kind : uint32_t { kStandardOutput = 1, kStandardError = 2, kFile = 4 };

    // A file output, closed until OpenFile.
    LogOutput();
    // A console output attached to a process stream for good.
    LogOutput(Kind kind, FILE* stream);
    ~LogOutput();
    LogOutput(const LogOutput&) = delete;
    LogOutput& operator=(const LogOutput&) = delete;

    // Lines of a file opened buffered stay in a 64 KiB buffer until Flush
    // (or the buffer fills) instead of costing a write each.
    bool OpenFile(const std::string& path, bool append, bool buffered = false);
    void CloseFile();

    // Writes "[time - LVL] [thread/process] message\r\n", flushed at once
    // unless flushNow is false (the owner then calls Flush soon); a file is
    // rotated first when due. Returns the characters written. A console
    // holds unflushed lines in a buffer of its own, whatever buffering its
    // stream has (a daemon's standard output is often line-buffered, which
    // would cost a write per line).
    int WriteLine(const char* timeText, const char* levelName, std::string_view message, const LogRotation& rotation,
                  bool flushNow = true);
    // Hands buffered lines to the file or stream.
    void Flush();

    Kind kind() const { return kind_; }
    bool isOpen() const { return stream_ != nullptr; }
    const std::string& path() const { return path_; }

private:
    bool RotationDue(const LogRotation& rotation) const;
    bool Rotate(const char* timeText, const LogRotation& rotation);
    std::string BackupName(const LogRotation& rotation, time_t now) const;
    void WriteHeld();
    bool MoveToBackup(const std::string& backup) const;

    Kind kind_;
    FILE* stream_;
    bool buffered_ = false;
    int64_t position_ = 0;  // bytes in the file, buffered ones included
    time_t openedAt_ = 0;   // seconds since 1970
    std::string path_;
    std::string held_;  // console lines not yet handed to the stream
    std::string line_;  // a file line being put together, kept for its room
};

}  // namespace core::common
