#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PropertyList.h"

// One analytics event: its identifier, a display name and its parameters
// (absent when the event carries none).
class KJAnalyticsEvent {
public:
    using Parameters = std::optional<foundation::PropertyList::Dictionary>;

    // The display name is the identifier.
    static std::shared_ptr<KJAnalyticsEvent> eventWithIdentifier(std::string identifier, Parameters parameters = {});
    static std::shared_ptr<KJAnalyticsEvent> eventWithName(std::string name, std::string identifier,
                                                           Parameters parameters = {});

    KJAnalyticsEvent(std::string identifier, Parameters parameters);
    KJAnalyticsEvent(std::string name, std::string identifier, Parameters parameters);
    virtual ~KJAnalyticsEvent() = default;

    std::string identifier;
    Parameters parameters;
    std::string name;
};

// An event that lasted: duration in seconds.
class KJAnalyticsTimingEvent : public KJAnalyticsEvent {
public:
    static std::shared_ptr<KJAnalyticsTimingEvent> eventWithIdentifier(std::string identifier, Parameters parameters,
                                                                       double duration);

    KJAnalyticsTimingEvent(std::string identifier, Parameters parameters, double duration);

    double duration = 0;
};
