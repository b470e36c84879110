#pragma once
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "analytics/KJAnalytics.h"
#include "analytics/KJAnalyticsEvent.h"
#include "analytics/KJAnalyticsProvider.h"

namespace apptest {

// An analytics provider that keeps every event as "identifier key=value ...".
struct EventRecorder : KJAnalyticsProvider {
    std::vector<std::string> events;

    // Registers a new recorder with the analytics registry.
    static std::shared_ptr<EventRecorder> install() {
        auto recorder = std::make_shared<EventRecorder>();
        KJAnalytics::registerProvider(recorder);
        return recorder;
    }
    // The events whose identifier starts with the prefix, in order.
    std::vector<std::string> matching(const std::string& prefix) const {
        std::vector<std::string> found;
        std::copy_if(events.begin(), events.end(), std::back_inserter(found),
                     [&](const std::string& event) { return event.rfind(prefix, 0) == 0; });
        return found;
    }

    void startupWithConfiguration(const std::shared_ptr<KJAnalyticsConfiguration>&) override {}
    void submitEvent(const std::shared_ptr<KJAnalyticsEvent>& event) override {
        std::string line = event->identifier;
        for (const auto& [key, value] : event->parameters.value_or(foundation::PropertyList::Dictionary{}))
            line += " " + key + "=" + value.asString();
        events.push_back(line);
    }
    void didEnterPage(const std::string&) override {}
    void didLeavePage(const std::string&) override {}
};

}  // namespace apptest
