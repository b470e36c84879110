#include "analytics/KJAnalytics.h"

#include <algorithm>
#include <typeinfo>

#include "analytics/KJAnalyticsConfiguration.h"
#include "analytics/KJAnalyticsEvent.h"
#include "analytics/KJAnalyticsProvider.h"

namespace {

struct Registry {
    std::mutex mutex;
    std::shared_ptr<KJAnalyticsConfiguration> configuration;
    std::vector<std::shared_ptr<KJAnalyticsProvider>> providers;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

void KJAnalytics::setupWithConfiguration(std::shared_ptr<KJAnalyticsConfiguration> configuration) {
    std::vector<std::shared_ptr<KJAnalyticsProvider>> providers;
    {
        std::lock_guard lock(registry().mutex);
        registry().configuration = configuration;
        providers = registry().providers;
    }
    if (!configuration) return;
    for (auto& provider : providers) provider->startupWithConfiguration(*configuration);
}

bool KJAnalytics::registerProvider(std::shared_ptr<KJAnalyticsProvider> provider, KJAnalyticsError* error) {
    if (!provider) {
        if (error) *error = {-2, "provider is null"};
        return false;
    }
    std::shared_ptr<KJAnalyticsConfiguration> configuration;
    {
        std::lock_guard lock(registry().mutex);
        auto& providers = registry().providers;
        const auto& type = typeid(*provider);
        bool known = std::any_of(providers.begin(), providers.end(),
                                 [&](const auto& existing) { return typeid(*existing) == type; });
        if (known) {
            if (error) *error = {-1, "provider already registered"};
            return false;
        }
        providers.push_back(provider);
        std::stable_sort(providers.begin(), providers.end(),
                         [](const auto& a, const auto& b) { return a->priority() > b->priority(); });
        configuration = registry().configuration;
    }
    if (configuration) provider->startupWithConfiguration(*configuration);
    return true;
}

void KJAnalytics::submitEvent(const std::shared_ptr<KJAnalyticsEvent>& event) {
    if (!event) return;
    for (auto& provider : providers()) provider->submitEvent(*event);
}

std::shared_ptr<KJAnalyticsConfiguration> KJAnalytics::configuration() {
    std::lock_guard lock(registry().mutex);
    return registry().configuration;
}

std::vector<std::shared_ptr<KJAnalyticsProvider>> KJAnalytics::providers() {
    std::lock_guard lock(registry().mutex);
    return registry().providers;
}

void KJAnalytics::resetForTesting() {
    std::lock_guard lock(registry().mutex);
    registry().configuration.reset();
    registry().providers.clear();
}
