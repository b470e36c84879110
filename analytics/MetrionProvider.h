#pragma once
#include <stdexcept>
#include <string>

#include "analytics/KJAnalyticsProvider.h"

// The provider for the outside analytics service: passes start-up, events
// and page transitions on to the service's client.
class MetrionProvider : public KJAnalyticsProvider {
public:
    // Throws std::invalid_argument for a missing or blank key.
    explicit MetrionProvider(std::string appKey);

    void startupWithConfiguration(const KJAnalyticsConfiguration& configuration) override;
    void submitEvent(const KJAnalyticsEvent& event) override;
    void didEnterPage(const std::string& pageName) override;
    void didLeavePage(const std::string& pageName) override;
    int64_t priority() const override { return priority_; }
    void setPriority(int64_t priority) { priority_ = priority; }

private:
    std::string appKey_;
    int64_t priority_ = 200;
};
