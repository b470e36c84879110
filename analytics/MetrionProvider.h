#pragma once
#include <stdexcept>
#include <string>

#include "analytics/KJAnalyticsProvider.h"

// The provider for the outside analytics service: passes start-up, events
// and page transitions on to the service's client. Timing events, errors,
// exceptions, begin/end notices and API statuses are not for this service.
class MetrionProvider : public KJAnalyticsProvider {
public:
    static constexpr const char* kInvalidAppKeyException =
        "com.korvanta.component.kjanalytics.provider.invalidqelappkey";

    // Throws std::invalid_argument ("<exception name>: <reason>") for a key
    // that is empty or only white space; any other key is kept as given.
    explicit MetrionProvider(std::string appKey);

    void startupWithConfiguration(const std::shared_ptr<KJAnalyticsConfiguration>& configuration) override;
    void submitEvent(const std::shared_ptr<KJAnalyticsEvent>& event) override;
    void didEnterPage(const std::string& pageName) override;
    void didLeavePage(const std::string& pageName) override;
    bool respondsTo(Operation operation) const override;
    int64_t priority() const override { return priority_; }
    void setPriority(int64_t priority) override { priority_ = priority; }

private:
    const std::string appKey_;
    int64_t priority_ = 200;
};
