#pragma once
#include <memory>
#include <string>

// How the analytics registry and its providers run for one build.
class KJAnalyticsConfiguration {
public:
    // The store build: channel "AppStore", client logging off.
    static std::shared_ptr<KJAnalyticsConfiguration> standardConfiguration();
    // The in-house build: channel "InHouse", client logging on.
    static std::shared_ptr<KJAnalyticsConfiguration> debugConfiguration();

    bool debugEnabled = false;
    bool captureUncaughtExceptionAutomatically = true;
    std::string publishChannel;
};
