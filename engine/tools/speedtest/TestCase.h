#pragma once
#include <cstdint>
#include <string>

namespace tools::speedtest {

// One node of a speed test and what its download measured.
struct TestCase {
    enum Status : int32_t { kWaiting = 0, kTesting = 1, kCompleted = 2, kTimedOut = 3 };

    std::string gone;                                // the node element's first attribute
    std::string name;                                // its second attribute
    std::string attribute3, attribute4, attribute5;  // kept, never reported
    std::string url;                                 // the test file
    int64_t speed = 0;                               // bytes per second
    int64_t receivedBytes = 0;
    bool failed = false;
    int32_t status = kWaiting;
    int32_t size = 0;       // the content length the node announced
    int32_t utime = 0;      // µs used
    std::string result;     // "Testing", "OK", "Timeout" or "Error"
    int64_t startTime = 0;  // µs
    int64_t endTime = 0;    // µs of the last speed computation
};

}  // namespace tools::speedtest
