#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerSDKAnalyticsReporter.h"

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerBigDataConfiguration.h"

QMMediaPlayerSDKAnalyticsReporter& QMMediaPlayerSDKAnalyticsReporter::sharedReporter() {
    static QMMediaPlayerSDKAnalyticsReporter reporter;
    return reporter;
}

void QMMediaPlayerSDKAnalyticsReporter::registerWithBigDataConfiguration(
    std::shared_ptr<QMMediaPlayerBigDataConfiguration> configuration) {
    if (!configuration) return;
    std::lock_guard lock(mutex_);
    configuration_ = std::move(configuration);
}

std::shared_ptr<QMMediaPlayerBigDataConfiguration> QMMediaPlayerSDKAnalyticsReporter::configuration() const {
    std::lock_guard lock(mutex_);
    return configuration_;
}

bool QMMediaPlayerSDKAnalyticsReporter::isReportingEnabled() const {
    std::lock_guard lock(mutex_);
    return configuration_ != nullptr;
}

void QMMediaPlayerSDKAnalyticsReporter::resetForTesting() {
    std::lock_guard lock(mutex_);
    configuration_.reset();
}
