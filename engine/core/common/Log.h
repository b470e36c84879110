#pragma once
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "engine/core/common/LogLevel.h"
#include "engine/core/common/LogOutput.h"
#include "engine/core/common/Mutex.h"
#include "engine/core/common/Singleton.h"

namespace core::common {

class LogFlusher;

// Receives every message that passed the level mask, whatever the outputs
// took; it formats the message itself from format and arguments.
using LogHook = void (*)(void* userData, uint32_t level, const char* format, va_list arguments);

// The engine's one logger. Filters by a level mask, writes each message as one
// prefixed line to the console and to a rotating file chosen by the log type
// (bit 1 standard output, 2 standard error, 4 file), and hands it to the hook.
// Lines are flushed one by one unless a flush interval is set; then they are
// written in batches, to the console as to the file: every interval, at Close
// and exit, and at once for a warning or worse, so logging costs no system
// call per line.
class Log : public Singleton<Log> {
public:
    enum Type : uint32_t { kStandardOutput = 1, kStandardError = 2, kFile = 4 };

    Log();
    // The console outputs write to these streams instead of the process's.
    Log(FILE* standardOutput, FILE* standardError);
    virtual ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // Each returns the characters written to all outputs, 0 when the level is
    // disabled.
    int Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int Info(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int Warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Ends the process with a failure status after the line and the hook, when
    // the fatal level is enabled.
    int Fatal(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The same for a level given as a value (one of LogLevel's bits).
    int LogV(uint32_t level, const char* format, va_list arguments);

    // Writes one message at level to the outputs in logType, without the hook.
    int Write(uint32_t logType, uint32_t level, const char* format, ...) __attribute__((format(printf, 4, 5)));
    int WriteV(uint32_t logType, uint32_t level, const char* format, va_list arguments);

    // Opens the file output(s); with split, warnings and worse go to
    // "<base>-err.<ext>" and standard error, the rest to "<base>-out.<ext>".
    // True also when no file is wanted.
    bool Open(uint32_t logType, const std::string& path, bool append, bool split);
    bool Close();

    uint32_t SetLogType(uint32_t bits);
    uint32_t GetLogType() const { return logType_; }
    uint32_t SetLevelMask(uint32_t mask);
    uint32_t GetLevelMask() const { return levelMask_; }
    // 0 flushes every line (the default); above 0, the most milliseconds a
    // line may wait in a buffer. Set it before Open.
    void SetFlushInterval(uint32_t milliseconds);
    uint32_t GetFlushInterval() const { return flushInterval_; }
    // Writes out every buffered line now.
    void Flush();
    uint32_t SetTimeCapacity(uint32_t seconds);
    uint64_t SetSizeCapacity(uint64_t bytes);
    bool SetBackupMode(bool on);
    std::string SetTagName(const std::string& name);
    const std::string& GetTagName() const { return tagName_; }
    // A null function removes the hook.
    void SetHook(LogHook hook, void* userData);

private:
    int LogAt(uint32_t level, const char* format, va_list arguments);
    // The finished message as one line to the outputs in logType.
    int WriteText(uint32_t logType, uint32_t level, std::string_view message);
    void CallHook(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool OpenFiles(const std::string& path, bool append, bool split);
    void FlushOutputs();

    bool split_ = true;
    std::atomic<uint32_t> logType_{3};
    std::atomic<uint32_t> levelMask_{254};
    LogRotation rotation_;
    Mutex lock_;
    LogOutput standardOutput_;
    LogOutput standardError_;
    LogOutput mainFile_;
    LogOutput errorFile_;
    std::string path_;
    std::string tagName_ = "tag";
    std::atomic<uint32_t> flushInterval_{0};
    // Runs while lines are batched; destroyed before the outputs.
    std::unique_ptr<LogFlusher> flusher_;

    // Guards the hook pair so that removing it waits for calls in progress;
    // it is taken after the log's lock is released, never inside it.
    std::shared_mutex hookLock_;
    LogHook hook_ = nullptr;
    void* hookUserData_ = nullptr;
};

}  // namespace core::common
