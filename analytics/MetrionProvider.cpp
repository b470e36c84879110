#include "analytics/MetrionProvider.h"

#include "analytics/KJAnalyticsConfiguration.h"
#include "analytics/KJAnalyticsEvent.h"
#include "platform/sdk/AnalyticsClient.h"

namespace {

bool isBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos; }

const std::string& checkedKey(const std::string& appKey) {
    if (isBlank(appKey))
        throw std::invalid_argument(std::string(MetrionProvider::kInvalidAppKeyException) +
                                    ": Metrion AppID should not be null!");
    return appKey;
}

}  // namespace

MetrionProvider::MetrionProvider(std::string appKey) : appKey_(checkedKey(appKey)) {}

void MetrionProvider::startupWithConfiguration(const std::shared_ptr<KJAnalyticsConfiguration>& configuration) {
    auto& client = sdk::AnalyticsClient::shared();
    // Without a configuration every switch is off and the session has no channel.
    bool captureCrashes = configuration && configuration->captureUncaughtExceptionAutomatically;
    client.setCrashReportEnabled(captureCrashes);
    client.setSignalReportEnabled(captureCrashes);
    client.setLogEnabled(configuration && configuration->debugEnabled);
    client.startWithAppKey(appKey_, configuration ? std::optional(configuration->publishChannel) : std::nullopt);
}

void MetrionProvider::submitEvent(const std::shared_ptr<KJAnalyticsEvent>& event) {
    sdk::AnalyticsClient::shared().trackEvent(event->identifier, event->name, event->parameters);
}

void MetrionProvider::didEnterPage(const std::string& pageName) { sdk::AnalyticsClient::shared().beginPage(pageName); }

void MetrionProvider::didLeavePage(const std::string& pageName) { sdk::AnalyticsClient::shared().endPage(pageName); }

bool MetrionProvider::respondsTo(Operation operation) const {
    return operation == Operation::startSession || operation == Operation::logMessage;
}
