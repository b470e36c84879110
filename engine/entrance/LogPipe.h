#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/entrance/LogRecord.h"

namespace json {
class Value;
}

namespace core::entrance {

// The engine's most recent log messages, kept in memory for the local HTTP
// API and remote-support reports. Holds at most kCapacity records, dropping
// the oldest.
class LogPipe {
public:
    static constexpr size_t kCapacity = 1000;

    LogPipe() = default;
    virtual ~LogPipe() = default;
    LogPipe(const LogPipe&) = delete;
    LogPipe& operator=(const LogPipe&) = delete;

    virtual bool Open() { return true; }
    virtual bool Close() { return true; }
    virtual void Reserved1(int) {}
    virtual void Reserved2(int) {}
    virtual void Append(int32_t level, const std::string& tag, std::string content);
    // The same with an empty tag, copying content into the room of the
    // record it replaces.
    void AppendText(int32_t level, std::string_view content);

    // Records newer than both afterId and afterAbsTime, newest first, as an
    // array of {"id","localTime","absTime","level","content"} in results.
    // maxAbsTime becomes the largest of itself and every returned absTime.
    // At least one matching record is returned whatever the limit.
    virtual void QueryRecords(int64_t afterId, int64_t afterAbsTime, uint32_t levelMask, const std::string& tags,
                              const std::string& filter, int limit, int64_t& maxAbsTime, json::Value& results);
    // Records newer than afterLocalTime as "[time - LVL] content\r\n" lines,
    // oldest first.
    virtual void QueryText(int64_t afterLocalTime, uint32_t levelMask, const std::string& tags,
                           const std::string& filter, int limit, std::string& text);

private:
    struct Selection;
    // The record to fill, after the newest; the caller holds the lock.
    LogRecord& NextRecord(int32_t level);
    template <typename IsOlder, typename Take>
    void Select(const Selection& selection, IsOlder isOlder, Take take);

    std::mutex mutex_;
    int64_t lastId_ = 0;
    std::deque<LogRecord> records_;  // oldest first
};

}  // namespace core::entrance
