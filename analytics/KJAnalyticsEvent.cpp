#include "analytics/KJAnalyticsEvent.h"

std::shared_ptr<KJAnalyticsEvent> KJAnalyticsEvent::eventWithIdentifier(std::string identifier,
                                                                        std::map<std::string, std::string> parameters) {
    auto event = std::make_shared<KJAnalyticsEvent>();
    event->identifier = std::move(identifier);
    event->parameters = std::move(parameters);
    return event;
}
