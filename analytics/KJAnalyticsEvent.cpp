#include "analytics/KJAnalyticsEvent.h"

KJAnalyticsEvent::KJAnalyticsEvent(std::string identifier, Parameters parameters)
    : identifier(identifier), parameters(std::move(parameters)), name(std::move(identifier)) {}

KJAnalyticsEvent::KJAnalyticsEvent(std::string name, std::string identifier, Parameters parameters)
    : identifier(std::move(identifier)), parameters(std::move(parameters)), name(std::move(name)) {}

std::shared_ptr<KJAnalyticsEvent> KJAnalyticsEvent::eventWithIdentifier(std::string identifier, Parameters parameters) {
    return std::make_shared<KJAnalyticsEvent>(std::move(identifier), std::move(parameters));
}

std::shared_ptr<KJAnalyticsEvent> KJAnalyticsEvent::eventWithName(std::string name, std::string identifier,
                                                                  Parameters parameters) {
    return std::make_shared<KJAnalyticsEvent>(std::move(name), std::move(identifier), std::move(parameters));
}

KJAnalyticsTimingEvent::KJAnalyticsTimingEvent(std::string identifier, Parameters parameters, double duration)
    : KJAnalyticsEvent(std::move(identifier), std::move(parameters)), duration(duration) {}

std::shared_ptr<KJAnalyticsTimingEvent> KJAnalyticsTimingEvent::eventWithIdentifier(std::string identifier,
                                                                                    Parameters parameters,
                                                                                    double duration) {
    return std::make_shared<KJAnalyticsTimingEvent>(std::move(identifier), std::move(parameters), duration);
}
