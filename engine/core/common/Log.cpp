#include "engine/core/common/Log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "engine/core/common/File.h"
#include "engine/core/common/LogFlusher.h"
#include "engine/core/common/Process.h"
#include "engine/core/common/QuickFormat.h"
#include "engine/core/common/ScopedLock.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/TimeFormat.h"

namespace {

// Nearly every message of the engine fits; a longer one is formatted again
// at its full length.
constexpr size_t kOnePassMessageRoom = 1024;

// A caller's message formatted once, on the stack when it fits.
class OnePassMessage {
public:
    OnePassMessage(const char* format, va_list arguments) {
        va_list copy;
        va_copy(copy, arguments);
        const int length = core::common::QuickVsnprintf(small_, sizeof(small_), format, copy);
        va_end(copy);
        if (length < 0) {
            small_[0] = '\0';
        } else if (static_cast<size_t>(length) >= sizeof(small_)) {
            large_ = core::common::FormatStringV(format, arguments);
            text_ = large_.c_str();
            length_ = large_.size();
        } else {
            length_ = static_cast<size_t>(length);
        }
    }
    OnePassMessage(const OnePassMessage&) = delete;
    OnePassMessage& operator=(const OnePassMessage&) = delete;

    const char* c_str() const { return text_; }
    std::string_view text() const { return {text_, length_}; }

private:
    char small_[kOnePassMessageRoom];
    std::string large_;
    const char* text_ = small_;
    size_t length_ = 0;
};

}  // namespace

namespace core::common {

Log::Log() : Log(stdout, stderr) {}

Log::Log(FILE* standardOutput, FILE* standardError)
    : standardOutput_(LogOutput::kStandardOutput, standardOutput),
      standardError_(LogOutput::kStandardError, standardError) {}

Log::~Log() {
    flusher_.reset();
    Close();
}

#define WN_LOG_AT(level)                           \
    va_list arguments;                             \
    va_start(arguments, format);                   \
    int written = LogAt(level, format, arguments); \
    va_end(arguments);

int Log::Trace(const char* format, ...) {
    WN_LOG_AT(kLogTrace)
    return written;
}

int Log::Info(const char* format, ...) {
    WN_LOG_AT(kLogInfo)
    return written;
}

int Log::Warning(const char* format, ...) {
    WN_LOG_AT(kLogWarning)
    return written;
}

int Log::Error(const char* format, ...) {
    WN_LOG_AT(kLogError)
    return written;
}

int Log::Fatal(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int written = LogV(kLogFatal, format, arguments);
    va_end(arguments);
    return written;
}

#undef WN_LOG_AT

int Log::LogV(uint32_t level, const char* format, va_list arguments) {
    if (level != kLogFatal) return LogAt(level, format, arguments);
    if ((levelMask_ & kLogFatal) == 0) return 0;
    int written = LogAt(level, format, arguments);
    Flush();
    // A fatal condition must not look like a clean exit to whoever started us.
    ExitProcess(EXIT_FAILURE);
    return written;
}

// The message is formatted once, here: the outputs and the hook take the
// finished text rather than each formatting the caller's arguments again.
int Log::LogAt(uint32_t level, const char* format, va_list arguments) {
    if ((levelMask_ & level) == 0) return 0;
    const OnePassMessage message(format, arguments);
    const int written = WriteText(logType_, level, message.text());
    CallHook(level, "%s", message.c_str());
    return written;
}

void Log::CallHook(uint32_t level, const char* format, ...) {
    std::shared_lock guard(hookLock_);
    if (hook_ == nullptr) return;
    va_list arguments;
    va_start(arguments, format);
    hook_(hookUserData_, level, format, arguments);
    va_end(arguments);
}

int Log::Write(uint32_t logType, uint32_t level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int written = WriteV(logType, level, format, arguments);
    va_end(arguments);
    return written;
}

int Log::WriteV(uint32_t logType, uint32_t level, const char* format, va_list arguments) {
    if (level != kLogAlways && (level & levelMask_) == 0) return 0;
    const OnePassMessage message(format, arguments);
    return WriteText(logType, level, message.text());
}

int Log::WriteText(uint32_t logType, uint32_t level, std::string_view message) {
    // A relock by this thread fails instead of blocking; the line still goes out.
    ScopedLock guard(lock_);
    char timeText[kPreciseTimeRoom];
    FormatPreciseTimeNow(timeText);
    bool toErrorOutputs = level > kLogInfo && split_;
    LogOutput& file = toErrorOutputs ? errorFile_ : mainFile_;
    LogOutput& console = toErrorOutputs ? standardError_ : standardOutput_;
    const char* levelName = GetLogLevelName(level);
    // A warning or an error is out before whatever follows it can go wrong,
    // and whoever watches the log sees it at once.
    const bool flushNow = flushInterval_ == 0 || level >= kLogWarning;

    int written = 0;
    if (file.isOpen() && (logType & LogOutput::kFile) != 0) {
        written += file.WriteLine(timeText, levelName, message, rotation_, flushNow);
    }
    if ((logType & console.kind()) != 0) {
        written += console.WriteLine(timeText, levelName, message, rotation_, flushNow);
    }
    return written;
}

bool Log::Open(uint32_t logType, const std::string& path, bool append, bool split) {
    Close();
    ScopedLock guard(lock_);
    logType_ = logType;
    path_ = path;
    split_ = split;
    if (path.empty() || (logType & kFile) == 0) return true;
    return OpenFiles(path, append, split);
}

bool Log::OpenFiles(const std::string& path, bool append, bool split) {
    const bool buffered = flushInterval_ > 0;
    if (!split) return mainFile_.OpenFile(path, append, buffered);
    std::string extension = File::GetExtension(path);
    std::string outPath = path + "-out";
    std::string errorPath = path + "-err";
    if (!extension.empty() && extension.size() + 1 < path.size()) {
        std::string base = path.substr(0, path.size() - extension.size() - 1);
        outPath = FormatString("%s-out.%s", base.c_str(), extension.c_str());
        errorPath = FormatString("%s-err.%s", base.c_str(), extension.c_str());
    }
    return mainFile_.OpenFile(outPath, append, buffered) && errorFile_.OpenFile(errorPath, append, buffered);
}

bool Log::Close() {
    ScopedLock guard(lock_);
    FlushOutputs();
    mainFile_.CloseFile();
    errorFile_.CloseFile();
    return true;
}

uint32_t Log::SetLogType(uint32_t bits) { return logType_.exchange(bits); }

uint32_t Log::SetLevelMask(uint32_t mask) { return levelMask_.exchange(mask); }

namespace {

// Buffered lines of the engine's log reach their files however the process
// ends normally, also through exit() from deep inside.
void FlushAtExit() {
    if (Log* log = Log::Instance()) log->Flush();
}

}  // namespace

void Log::SetFlushInterval(uint32_t milliseconds) {
    static const bool registered = std::atexit(FlushAtExit) == 0;
    (void)registered;
    flusher_.reset();
    Flush();
    flushInterval_ = milliseconds;
    if (milliseconds > 0) flusher_ = std::make_unique<LogFlusher>(milliseconds, [this] { Flush(); });
}

void Log::Flush() {
    ScopedLock guard(lock_);
    FlushOutputs();
}

void Log::FlushOutputs() {
    mainFile_.Flush();
    errorFile_.Flush();
    standardOutput_.Flush();
    standardError_.Flush();
}

uint32_t Log::SetTimeCapacity(uint32_t seconds) {
    uint32_t previous = rotation_.timeCapacity;
    rotation_.timeCapacity = seconds;
    return previous;
}

uint64_t Log::SetSizeCapacity(uint64_t bytes) {
    uint64_t previous = rotation_.sizeCapacity;
    rotation_.sizeCapacity = bytes;
    return previous;
}

bool Log::SetBackupMode(bool on) {
    bool previous = rotation_.backupMode;
    rotation_.backupMode = on;
    return previous;
}

std::string Log::SetTagName(const std::string& name) {
    std::string previous = tagName_;
    tagName_ = name;
    return previous;
}

void Log::SetHook(LogHook hook, void* userData) {
    std::unique_lock guard(hookLock_);
    hook_ = hook;
    hookUserData_ = hook != nullptr ? userData : nullptr;
}

}  // namespace core::common
