#pragma once
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

class KJAnalyticsApiStatus;
class KJAnalyticsConfiguration;
class KJAnalyticsError;
class KJAnalyticsEvent;
class KJAnalyticsTimingEvent;

// A destination of analytics. The registry hands it the start-up, events and
// page transitions; the optional operations reach only a provider that
// answers respondsTo() for them. Higher priority providers are served first.
class KJAnalyticsProvider {
public:
    enum class Operation {
        logMessage,
        startSession,
        submitTimingEvent,
        submitError,
        submitException,
        submitErrorWithIdentifier,
        eventDidBegin,
        eventWillEnd,
        submitAPIStatus,
    };

    virtual ~KJAnalyticsProvider() = default;

    // The configuration is null when the registry has not been set up yet.
    virtual void startupWithConfiguration(const std::shared_ptr<KJAnalyticsConfiguration>& configuration) = 0;
    virtual void submitEvent(const std::shared_ptr<KJAnalyticsEvent>& event) = 0;
    virtual void didEnterPage(const std::string& pageName) = 0;
    virtual void didLeavePage(const std::string& pageName) = 0;

    // Whether this provider implements an optional operation.
    virtual bool respondsTo(Operation operation) const { return false; }
    virtual void logMessage(const std::string& message) {}
    virtual void startSession() {}
    virtual void submitTimingEvent(const std::shared_ptr<KJAnalyticsTimingEvent>& event) {}
    virtual void submitError(const std::shared_ptr<KJAnalyticsError>& error) {}
    virtual void submitException(const std::exception_ptr& exception) {}
    virtual void submitErrorWithIdentifier(const std::string& identifier) {}
    virtual void eventDidBegin(const std::shared_ptr<KJAnalyticsEvent>& event) {}
    virtual void eventWillEnd(const std::shared_ptr<KJAnalyticsEvent>& event) {}
    virtual void submitAPIStatus(const std::shared_ptr<KJAnalyticsApiStatus>& status) {}

    // A provider without a priority of its own counts as 0.
    virtual int64_t priority() const { return 0; }
    virtual void setPriority(int64_t priority) {}
};
