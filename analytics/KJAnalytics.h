#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "analytics/KJAnalyticsError.h"

class KJAnalyticsConfiguration;
class KJAnalyticsEvent;
class KJAnalyticsProvider;

// The analytics registry: the one entry through which the application
// reports events; it forwards each to every registered provider, highest
// priority first.
class KJAnalytics {
public:
    static void setupWithConfiguration(std::shared_ptr<KJAnalyticsConfiguration> configuration);
    // False with *error set for a null provider (-2) or a second provider of
    // the same class (-1). A new provider is started with the stored
    // configuration when there is one.
    static bool registerProvider(std::shared_ptr<KJAnalyticsProvider> provider, KJAnalyticsError* error = nullptr);
    static void submitEvent(const std::shared_ptr<KJAnalyticsEvent>& event);

    static std::shared_ptr<KJAnalyticsConfiguration> configuration();
    static std::vector<std::shared_ptr<KJAnalyticsProvider>> providers();
    static void resetForTesting();
};
