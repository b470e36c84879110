#pragma once
#include <cstdint>
#include <string>

namespace core::entrance {

// One message kept by the log pipe.
struct LogRecord {
    int32_t level = 0;      // the log level bit
    int64_t id = 0;         // 1 for the first record ever stored, never reused
    int64_t localTime = 0;  // time of day when stored, microseconds since 1970
    int64_t absTime = 0;    // engine tick clock when stored, microseconds
    std::string content;    // the formatted message without the line prefix
    std::string tag;        // empty for records from the log
};

}  // namespace core::entrance
