#include "engine/entrance/LogPipe.h"

#include <algorithm>
#include <set>
#include <utility>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogLevel.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringSplit.h"
#include "engine/core/common/TimeFormat.h"
#include "engine/core/json/Value.h"

namespace core::entrance {

struct LogPipe::Selection {
    uint32_t levelMask;
    std::set<std::string> tags;  // empty: any tag
    const std::string& filter;   // empty: any content
    int limit;

    bool Accepts(const LogRecord& record) const {
        if ((static_cast<uint32_t>(record.level) & levelMask) == 0) return false;
        if (!filter.empty() && record.content.find(filter) == std::string::npos) return false;
        return tags.empty() || tags.count(record.tag) > 0;
    }
};

void LogPipe::Append(int32_t level, const std::string& tag, std::string content) {
    std::lock_guard guard(mutex_);
    LogRecord& record = NextRecord(level);
    record.content = std::move(content);
    record.tag = tag;
}

void LogPipe::AppendText(int32_t level, std::string_view content) {
    std::lock_guard guard(mutex_);
    LogRecord& record = NextRecord(level);
    record.content.assign(content);
    record.tag.clear();
}

// Once full, the oldest record becomes the newest: its texts keep their
// room for the next message, so a busy log allocates nothing per line.
LogRecord& LogPipe::NextRecord(int32_t level) {
    if (records_.size() < kCapacity) {
        records_.emplace_back();
    } else {
        records_.push_back(std::move(records_.front()));
        records_.pop_front();
    }
    LogRecord& record = records_.back();
    record.level = level;
    record.id = ++lastId_;
    record.localTime = common::GetSystemTimeMicroseconds();
    record.absTime = common::GetTickMicroseconds();
    return record;
}

// Walks from the newest record until one is not newer than the bound; the
// limit is tested after taking, so one match is always taken.
template <typename IsOlder, typename Take>
void LogPipe::Select(const Selection& selection, IsOlder isOlder, Take take) {
    int taken = 0;
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
        if (isOlder(*it)) break;
        if (!selection.Accepts(*it)) continue;
        take(*it);
        if (++taken >= selection.limit) break;
    }
}

void LogPipe::QueryRecords(int64_t afterId, int64_t afterAbsTime, uint32_t levelMask, const std::string& tags,
                           const std::string& filter, int limit, int64_t& maxAbsTime, json::Value& results) {
    Selection selection{levelMask, {}, filter, limit};
    common::SplitStringToSet(tags, selection.tags, ';');
    results = json::Value(json::arrayValue);
    std::lock_guard guard(mutex_);
    Select(
        selection, [&](const LogRecord& record) { return record.id <= afterId || record.absTime <= afterAbsTime; },
        [&](const LogRecord& record) {
            json::Value& item = results.append(json::Value(json::objectValue));
            item["id"] = json::Int64(record.id);
            item["localTime"] = json::Int64(record.localTime);
            item["absTime"] = json::Int64(record.absTime);
            item["level"] = json::Int(record.level);
            item["content"] = record.content;
            maxAbsTime = std::max(maxAbsTime, record.absTime);
        });
}

void LogPipe::QueryText(int64_t afterLocalTime, uint32_t levelMask, const std::string& tags, const std::string& filter,
                        int limit, std::string& text) {
    Selection selection{levelMask, {}, filter, limit};
    common::SplitStringToSet(tags, selection.tags, ';');
    text.clear();
    std::lock_guard guard(mutex_);
    Select(
        selection, [&](const LogRecord& record) { return record.localTime <= afterLocalTime; },
        [&](const LogRecord& record) {
            text.insert(0, common::FormatString(
                               "[%s - %s] %s\r\n", common::FormatPreciseTime(record.localTime, true).c_str(),
                               common::GetLogLevelName(static_cast<uint32_t>(record.level)), record.content.c_str()));
        });
}

}  // namespace core::entrance
