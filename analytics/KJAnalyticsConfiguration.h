#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// How the analytics registry and its providers run for one build. The
// registry reads only debugEnabled; the rest is carried for the providers.
class KJAnalyticsConfiguration {
public:
    // The store build: channel "AppStore", no console output.
    static std::shared_ptr<KJAnalyticsConfiguration> standardConfiguration();
    // The in-house build: channel "InHouse", debug lines on the console.
    static std::shared_ptr<KJAnalyticsConfiguration> debugConfiguration();
    // The same as debugConfiguration.
    static std::shared_ptr<KJAnalyticsConfiguration> compromiseConfiguration();

    std::string userToken;
    std::string appVersion;  // the bundle's build version
    bool debugEnabled = false;
    uint64_t maximiumReportingAttempts = 3;
    std::string publishChannel;
    double reportingPeriod = 1800;  // seconds
    bool shouldPurgeSentRecords = true;
    int64_t networkingStatusAllowed = 1;
    int64_t reportingPolicy = 13;
    std::function<void()> crashHandler;
    bool captureUncaughtExceptionAutomatically = true;
};
