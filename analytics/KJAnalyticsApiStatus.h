#pragma once
#include <cstdint>
#include <string>

// One call of a remote interface, as the player kit reports it.
class KJAnalyticsApiStatus {
public:
    // Sizes unknown (-1), sampling rate 1, return code 0, result type 2.
    explicit KJAnalyticsApiStatus(std::string name) : apiName(std::move(name)) {}

    std::string apiName;
    int64_t consumingTimeIntervalInMilliseconds = 0;
    int64_t responseSize = -1;  // bytes; -1 when unknown
    int64_t requestSize = -1;   // bytes; -1 when unknown
    int32_t sampingRate = 1;
    int32_t returnCode = 0;
    int64_t resultType = 2;  // the caller's class of the outcome
};
