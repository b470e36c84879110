#include "platform/sdk/AnalyticsClient.h"

namespace sdk {

AnalyticsClient& AnalyticsClient::shared() {
    static AnalyticsClient client;
    return client;
}

void AnalyticsClient::setCrashReportEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    crashReports_ = enabled;
}

void AnalyticsClient::setSignalReportEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    signalReports_ = enabled;
}

void AnalyticsClient::setLogEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    log_ = enabled;
}

void AnalyticsClient::startWithAppKey(const std::string& appKey, std::optional<std::string> channelId) {
    std::lock_guard lock(mutex_);
    started_ = !appKey.empty();
    appKey_ = appKey;
    channelId_ = std::move(channelId);
}

void AnalyticsClient::trackEvent(const std::string& identifier, const std::string& label,
                                 const Parameters& parameters) {
    std::lock_guard lock(mutex_);
    if (started_) events_.push_back({identifier, label, parameters});
}

void AnalyticsClient::beginPage(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (started_) pages_.push_back("begin " + name);
}

void AnalyticsClient::endPage(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (started_) pages_.push_back("end " + name);
}

bool AnalyticsClient::isSessionStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

bool AnalyticsClient::hasAppKey(const std::string& appKey) const {
    std::lock_guard lock(mutex_);
    return started_ && appKey_ == appKey;
}

std::optional<std::string> AnalyticsClient::channelId() const {
    std::lock_guard lock(mutex_);
    return channelId_;
}

bool AnalyticsClient::crashReportEnabled() const {
    std::lock_guard lock(mutex_);
    return crashReports_ && signalReports_;
}

bool AnalyticsClient::logEnabled() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<AnalyticsClient::TrackedEvent> AnalyticsClient::trackedEvents() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::string> AnalyticsClient::pageTransitions() const {
    std::lock_guard lock(mutex_);
    return pages_;
}

void AnalyticsClient::resetForTesting() {
    std::lock_guard lock(mutex_);
    started_ = crashReports_ = signalReports_ = log_ = false;
    appKey_.clear();
    channelId_.reset();
    events_.clear();
    pages_.clear();
}

}  // namespace sdk
