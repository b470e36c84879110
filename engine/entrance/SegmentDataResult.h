#pragma once
#include <cstdint>
#include <string>

namespace core::entrance {

// What one segment export gave the calling thread.
struct SegmentDataResult {
    int32_t code = 0;     // 0 ok, 1 file, 2 conversion, 10/11/14 engine, 13 time-out
    std::string details;  // short text for the log
    int32_t width = 0;    // picture size used for MP4 (pixels), else the channel's
    int32_t height = 0;
    double offsetTime = 0;  // seconds
    double duration = 0;    // seconds
    int64_t size = 0;       // bytes handed out (TS or MP4)
};

}  // namespace core::entrance
