#pragma once
#include <cstdint>
#include <string>

class KJAnalyticsConfiguration;
class KJAnalyticsEvent;

// A destination of analytics: the registry hands it the start-up, events and
// page transitions. Higher priority providers are served first.
class KJAnalyticsProvider {
public:
    virtual ~KJAnalyticsProvider() = default;
    virtual void startupWithConfiguration(const KJAnalyticsConfiguration& configuration) = 0;
    virtual void submitEvent(const KJAnalyticsEvent& event) = 0;
    virtual void didEnterPage(const std::string& pageName) = 0;
    virtual void didLeavePage(const std::string& pageName) = 0;
    virtual int64_t priority() const { return 0; }
};
