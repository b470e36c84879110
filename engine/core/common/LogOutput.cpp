#include "engine/core/common/LogOutput.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <charconv>

#include "engine/core/common/File.h"
#include "engine/core/common/FileInfo.h"
#include "engine/core/common/Process.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/TimeFormat.h"

namespace core::common {
namespace {

constexpr const char* kBackupTimeTemplate = "{Y}-{m}-{d}T{H}.{i}.{s}";
constexpr size_t kBufferSize = 65536;

// The "[thread/process] " part of a line, made once per thread rather than
// asked of the kernel twice per line; a forked child makes it again.
std::atomic<uint32_t> forkGeneration{1};

struct LineIds {
    uint32_t generation = 0;
    char text[32] = {};
    size_t length = 0;
};

void AppendNumber(char*& at, char* end, uint32_t value) { at = std::to_chars(at, end, value).ptr; }

const LineIds& CurrentIds() {
    static const bool registered = [] {
        pthread_atfork(nullptr, nullptr, [] { forkGeneration.fetch_add(1); });
        return true;
    }();
    (void)registered;
    thread_local LineIds ids;
    const uint32_t generation = forkGeneration.load(std::memory_order_relaxed);
    if (ids.generation != generation) {
        char* at = ids.text;
        char* end = ids.text + sizeof(ids.text);
        *at++ = '[';
        AppendNumber(at, end, GetThreadId());
        *at++ = '/';
        AppendNumber(at, end, GetProcessId());
        *at++ = ']';
        *at++ = ' ';
        ids.length = static_cast<size_t>(at - ids.text);
        ids.generation = generation;
    }
    return ids;
}

// "[time - LVL] [thread/process] message\r\n", put together without printf:
// a line is written for every request the engine answers.
void AppendLine(std::string& out, const char* timeText, const char* levelName, std::string_view message) {
    const LineIds& ids = CurrentIds();
    out += '[';
    out += timeText;
    out += " - ";
    out += levelName;
    out += "] ";
    out.append(ids.text, ids.length);
    out += message;
    out += "\r\n";
}

}  // namespace

LogOutput::LogOutput() : kind_(kFile), stream_(nullptr) {}

LogOutput::LogOutput(Kind kind, FILE* stream) : kind_(kind), stream_(stream) {}

LogOutput::~LogOutput() { CloseFile(); }

bool LogOutput::OpenFile(const std::string& path, bool append, bool buffered) {
    CloseFile();
    kind_ = kFile;
    path_ = path;
    buffered_ = buffered;
    stream_ = fopen(path.c_str(), append ? "ab" : "wb");
    if (stream_ == nullptr) return false;
    if (buffered) setvbuf(stream_, nullptr, _IOFBF, kBufferSize);
    fseek(stream_, 0, SEEK_END);
    // Appending keeps counting the file's age from its last change. The file
    // system's change stamp can run a little ahead of time(), which would put
    // the opening in the future and hold back a rotation that is due.
    FileInfo info;
    time_t now = time(nullptr);
    openedAt_ = File::GetInfo(path, info) ? std::min(static_cast<time_t>(info.changeTime), now) : 0;
    position_ = ftell(stream_);
    return true;
}

void LogOutput::CloseFile() {
    if (kind_ != kFile || stream_ == nullptr) return;
    fclose(stream_);
    stream_ = nullptr;
}

int LogOutput::WriteLine(const char* timeText, const char* levelName, std::string_view message,
                         const LogRotation& rotation, bool flushNow) {
    if (stream_ == nullptr) return 0;
    if (kind_ != kFile) {
        const size_t before = held_.size();
        AppendLine(held_, timeText, levelName, message);
        const int written = static_cast<int>(held_.size() - before);
        if (flushNow || held_.size() >= kBufferSize) WriteHeld();
        return written;
    }
    if (RotationDue(rotation) && !Rotate(timeText, rotation)) return 0;
    line_.clear();
    AppendLine(line_, timeText, levelName, message);
    const size_t written = fwrite(line_.data(), 1, line_.size(), stream_);
    // Counted here rather than asked of the stream: the stream would ask
    // the kernel for the file position every line.
    position_ += static_cast<int64_t>(written);
    if (flushNow) fflush(stream_);
    return static_cast<int>(written);
}

void LogOutput::Flush() {
    if (stream_ == nullptr) return;
    if (kind_ != kFile) {
        WriteHeld();
        return;
    }
    fflush(stream_);
}

// One write for every held line, past the stream's own buffering; what the
// process printed on the stream itself before goes out first.
void LogOutput::WriteHeld() {
    fflush(stream_);
    const int descriptor = fileno(stream_);
    size_t done = 0;
    while (descriptor >= 0 && done < held_.size()) {
        const ssize_t written = write(descriptor, held_.data() + done, held_.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;  // a closed or full console loses the lines, never the engine
        done += static_cast<size_t>(written);
    }
    if (descriptor < 0 && !held_.empty()) {
        fwrite(held_.data(), 1, held_.size(), stream_);
        fflush(stream_);
    }
    held_.clear();
}

bool LogOutput::RotationDue(const LogRotation& rotation) const {
    if (static_cast<uint64_t>(position_) >= rotation.sizeCapacity) return true;
    return rotation.backupMode && time(nullptr) >= openedAt_ + static_cast<time_t>(rotation.timeCapacity);
}

std::string LogOutput::BackupName(const LogRotation& rotation, time_t now) const {
    std::string extension = File::GetExtension(path_);
    std::string base = path_;
    if (!extension.empty() && extension.size() + 1 < path_.size()) {
        base = path_.substr(0, path_.size() - extension.size() - 1);
    } else {
        extension = "log";
    }
    if (!rotation.backupMode) return FormatString("%s-backup.%s", base.c_str(), extension.c_str());
    return FormatString("%s-%s-%s.%s", base.c_str(), FormatTimeTemplate(kBackupTimeTemplate, openedAt_, true).c_str(),
                        FormatTimeTemplate(kBackupTimeTemplate, now, true).c_str(), extension.c_str());
}

bool LogOutput::MoveToBackup(const std::string& backup) const {
    return File::Rename(path_, backup, false) || File::Copy(path_, backup, true);
}

// Closes the file, keeps its lines under a backup name and starts a new file
// at the same path. When no backup could be made the old lines stay in place
// and writing goes on at their end.
bool LogOutput::Rotate(const char* timeText, const LogRotation& rotation) {
    fclose(stream_);
    stream_ = nullptr;
    time_t now = time(nullptr);
    std::string backup = BackupName(rotation, now);
    if (!rotation.backupMode) File::Remove(backup);
    bool backedUp = MoveToBackup(backup);

    stream_ = fopen(path_.c_str(), backedUp ? "wb" : "ab");
    if (stream_ == nullptr) {
        int code = GetLastErrorCode();
        fprintf(stderr, "Fatal error - reopen log file(%s) failed (%u:%s)\n", path_.c_str(),
                static_cast<unsigned>(code), GetErrorText(code).c_str());
        fflush(stderr);
        return false;
    }
    if (buffered_) setvbuf(stream_, nullptr, _IOFBF, kBufferSize);
    fseek(stream_, 0, SEEK_END);
    if (backedUp) {
        fprintf(stream_, "[%s - %s] Log::New file start, previous backup file is '%s'\r\n", timeText, "INF",
                backup.c_str());
        fflush(stream_);
    }
    openedAt_ = now;
    position_ = ftell(stream_);
    return true;
}

}  // namespace core::common
