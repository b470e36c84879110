#pragma once
#include <cstdint>
#include <string>

namespace core::entrance {

// One segment read for the main service's segment export: filled on the
// engine thread while the caller waits for done.
struct ChannelSegmentRequest {
    static constexpr int32_t kOk = 0;
    static constexpr int32_t kSegmentNotFound = 10;
    static constexpr int32_t kChannelNotFound = 11;
    static constexpr int32_t kSegmentNotReady = 14;

    std::string url;        // play URL, local wrapping allowed
    int64_t mediaTime = 0;  // ms

    int64_t segmentId = -1;
    int64_t startTime = 0;  // ms
    int64_t duration = 0;   // ms
    double width = 0;
    double height = 0;
    std::string data;
    int32_t code = kChannelNotFound;
    std::string message;
    bool done = false;
};

}  // namespace core::entrance
