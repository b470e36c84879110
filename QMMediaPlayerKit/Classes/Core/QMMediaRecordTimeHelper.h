#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// A start and a stop time, each seconds since 1970 as "%f" text.
struct TimeModel {
    std::optional<std::string> startTimeString;
    std::optional<std::string> stopTimeString;
    // Whole milliseconds from start to stop; 0 while either is missing.
    int64_t calculationTimeInterval() const;
};

// Times named waits (a stream request, the wait before a user gave up).
// Used from the main thread and from URL session queues, so the records are
// kept under a lock.
class QMMediaRecordTimeHelper {
public:
    static QMMediaRecordTimeHelper& sharedInstance();

    // Starts the record, replacing any earlier one under the key.
    void recordStartTimeWithKey(const std::string& key);
    // Ends and removes the record; its whole milliseconds, or 0 when none.
    int64_t getRecordEndTimeWithKey(const std::string& key);

private:
    std::mutex mutex_;
    std::map<std::string, TimeModel> records_;
};
