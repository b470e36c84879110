#include "analytics/KJAnalyticsConfiguration.h"

#include "platform/foundation/Bundle.h"

std::shared_ptr<KJAnalyticsConfiguration> KJAnalyticsConfiguration::standardConfiguration() {
    auto configuration = std::make_shared<KJAnalyticsConfiguration>();
    configuration->appVersion = foundation::Bundle::main().buildVersion();
    configuration->publishChannel = "AppStore";
    return configuration;
}

std::shared_ptr<KJAnalyticsConfiguration> KJAnalyticsConfiguration::debugConfiguration() {
    auto configuration = std::make_shared<KJAnalyticsConfiguration>();
    configuration->appVersion = foundation::Bundle::main().buildVersion();
    configuration->debugEnabled = true;
    configuration->maximiumReportingAttempts = 5;
    configuration->publishChannel = "InHouse";
    configuration->reportingPeriod = 30;
    configuration->networkingStatusAllowed = 3;
    configuration->reportingPolicy = 10;
    return configuration;
}

std::shared_ptr<KJAnalyticsConfiguration> KJAnalyticsConfiguration::compromiseConfiguration() {
    return debugConfiguration();
}
