#include "analytics/KJAnalyticsConfiguration.h"

std::shared_ptr<KJAnalyticsConfiguration> KJAnalyticsConfiguration::standardConfiguration() {
    auto configuration = std::make_shared<KJAnalyticsConfiguration>();
    configuration->publishChannel = "AppStore";
    return configuration;
}

std::shared_ptr<KJAnalyticsConfiguration> KJAnalyticsConfiguration::debugConfiguration() {
    auto configuration = std::make_shared<KJAnalyticsConfiguration>();
    configuration->debugEnabled = true;
    configuration->publishChannel = "InHouse";
    return configuration;
}
