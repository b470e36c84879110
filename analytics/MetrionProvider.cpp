#include "analytics/MetrionProvider.h"

#include "analytics/KJAnalyticsConfiguration.h"
#include "analytics/KJAnalyticsEvent.h"
#include "platform/sdk/AnalyticsClient.h"

namespace {

bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

}  // namespace

MetrionProvider::MetrionProvider(std::string appKey) : appKey_(std::move(appKey)) {
    if (isBlank(appKey_))
        throw std::invalid_argument(
            "com.korvanta.component.kjanalytics.provider.invalidqelappkey: Metrion AppID should not be null!");
}

void MetrionProvider::startupWithConfiguration(const KJAnalyticsConfiguration& configuration) {
    auto& client = sdk::AnalyticsClient::shared();
    client.setCrashReportEnabled(configuration.captureUncaughtExceptionAutomatically);
    client.setSignalReportEnabled(configuration.captureUncaughtExceptionAutomatically);
    client.setLogEnabled(configuration.debugEnabled);
    client.startWithAppKey(appKey_, configuration.publishChannel);
}

void MetrionProvider::submitEvent(const KJAnalyticsEvent& event) {
    sdk::AnalyticsClient::shared().trackEvent(event.identifier, event.name, event.parameters);
}

void MetrionProvider::didEnterPage(const std::string& pageName) { sdk::AnalyticsClient::shared().beginPage(pageName); }

void MetrionProvider::didLeavePage(const std::string& pageName) { sdk::AnalyticsClient::shared().endPage(pageName); }
