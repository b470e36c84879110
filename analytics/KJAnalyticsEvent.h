#pragma once
#include <map>
#include <memory>
#include <string>

// One analytics event: its identifier, a display name and text parameters.
class KJAnalyticsEvent {
public:
    static std::shared_ptr<KJAnalyticsEvent> eventWithIdentifier(std::string identifier,
                                                                 std::map<std::string, std::string> parameters = {});

    std::string identifier;
    std::string name;
    std::map<std::string, std::string> parameters;
};
