#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "analytics/KJAnalyticsProvider.h"

namespace analyticstest {

// A provider that writes "<name> <operation>" into a shared log for every
// call it gets, and implements the optional operations it is given.
class RecordingProvider : public KJAnalyticsProvider {
public:
    using Log = std::vector<std::string>;

    RecordingProvider(std::string name, int64_t priority, std::shared_ptr<Log> log,
                      std::set<Operation> implemented = {});

    void startupWithConfiguration(const std::shared_ptr<KJAnalyticsConfiguration>& configuration) override;
    void submitEvent(const std::shared_ptr<KJAnalyticsEvent>& event) override;
    void didEnterPage(const std::string& pageName) override;
    void didLeavePage(const std::string& pageName) override;
    bool respondsTo(Operation operation) const override { return implemented_.count(operation) > 0; }
    void startSession() override;
    void submitTimingEvent(const std::shared_ptr<KJAnalyticsTimingEvent>& event) override;
    void submitError(const std::shared_ptr<KJAnalyticsError>& error) override;
    void submitException(const std::exception_ptr& exception) override;
    void submitErrorWithIdentifier(const std::string& identifier) override;
    void eventDidBegin(const std::shared_ptr<KJAnalyticsEvent>& event) override;
    void eventWillEnd(const std::shared_ptr<KJAnalyticsEvent>& event) override;
    void submitAPIStatus(const std::shared_ptr<KJAnalyticsApiStatus>& status) override;
    int64_t priority() const override { return priority_; }

    // The configurations this provider was started with, in order.
    std::vector<std::shared_ptr<KJAnalyticsConfiguration>> startups;

private:
    void record(const std::string& operation);

    std::string name_;
    int64_t priority_;
    std::shared_ptr<Log> log_;
    std::set<Operation> implemented_;
};

// Providers of distinct classes (the registry keeps one provider per class).
template <int N>
class ProviderOfClass : public RecordingProvider {
public:
    using RecordingProvider::RecordingProvider;
};

}  // namespace analyticstest
