#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

#include "analytics/KJAnalyticsProvider.h"
#include "platform/ui/NavigationControllerDelegate.h"

namespace net {
struct Error;
}
namespace ui {
class NavigationController;
}

class KJAnalyticsApiStatus;
class KJAnalyticsConfiguration;
class KJAnalyticsError;
class KJAnalyticsEvent;
class KJNavigationControllerDelegateProxy;

// The analytics registry: the one entry through which the application
// reports analytics. Each report goes to every registered provider, highest
// priority first, on the caller's thread.
class KJAnalytics : public ui::NavigationControllerDelegate {
public:
    static constexpr const char* kIllegalProviderErrorDomain =
        "com.korvanta.component.kjanalytics.error.illegalprovider";
    static constexpr const char* kProviderAlreadyExistsErrorDomain =
        "com.korvanta.component.kjanalytics.error.provideralreadyexists";

    // Stores the configuration and (re)starts every registered provider with it.
    static void setupWithConfiguration(std::shared_ptr<KJAnalyticsConfiguration> configuration);
    // False, with *error set when given, for a null provider (code -2) or a
    // second provider of exactly the same class (code -1). A new provider is
    // started with the stored configuration, null before any setup.
    static bool registerProvider(std::shared_ptr<KJAnalyticsProvider> provider, net::Error* error = nullptr);
    // Removes the providers of exactly this class; subclasses stay.
    static void removeProvider(const std::type_info& providerClass);
    static std::vector<std::shared_ptr<KJAnalyticsProvider>> providers();
    static std::shared_ptr<KJAnalyticsConfiguration> configuration();

    static void startSession();
    // A timing event goes to submitTimingEvent of the providers that have it.
    static void submitEvent(const std::shared_ptr<KJAnalyticsEvent>& event);
    static void eventDidBegin(const std::shared_ptr<KJAnalyticsEvent>& event);
    static void eventWillEnd(const std::shared_ptr<KJAnalyticsEvent>& event);
    static void pageDidAppear(const std::string& pageName);
    static void pageWillDisappear(const std::string& pageName);
    static void submitAPIStatus(const std::shared_ptr<KJAnalyticsApiStatus>& status);
    static void submitAnalyticsError(const std::shared_ptr<KJAnalyticsError>& error);
    static void submitException(const std::exception_ptr& exception);
    static void submitErrorWithIdentifier(const std::string& identifier);

    // Reports every page the controller shows, by its title; the controller's
    // own delegate keeps receiving its calls. One controller at a time.
    static void observeNavigationController(ui::NavigationController& navigationController);

    static void resetForTesting();

    // The page report of an observed navigation controller.
    void didShowViewController(ui::NavigationController& navigationController, ui::ViewController& viewController,
                               bool animated) override;

private:
    using ProviderVisitor = std::function<void(KJAnalyticsProvider&)>;
    using RecordingNotice = void (KJAnalyticsProvider::*)(const std::shared_ptr<KJAnalyticsEvent>&);

    KJAnalytics();
    ~KJAnalytics() override;
    static KJAnalytics& sharedInstance();

    void configureProviders();
    // Visits a snapshot of the list, so a provider call never runs under the lock.
    void enumerateProvidersUsingBlock(const ProviderVisitor& visitor) const;
    // "[KJAnalytics]: <text>" on the console, when the configuration asks for it.
    void writeDebugLine(const std::string& text) const;
    // The begin and end notices of an event's recording.
    void reportRecording(const char* debugText, const std::shared_ptr<KJAnalyticsEvent>& event,
                         KJAnalyticsProvider::Operation operation, RecordingNotice notice) const;
    KJNavigationControllerDelegateProxy& navigationControllerDelegateProxy();

    mutable std::mutex mutex_;
    std::shared_ptr<KJAnalyticsConfiguration> configuration_;
    std::vector<std::shared_ptr<KJAnalyticsProvider>> providers_;
    std::unique_ptr<KJNavigationControllerDelegateProxy> proxy_;
};
