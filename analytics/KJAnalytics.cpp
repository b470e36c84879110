#include "analytics/KJAnalytics.h"

#include <algorithm>
#include <cstdio>
#include <typeindex>

#include "analytics/KJAnalyticsConfiguration.h"
#include "analytics/KJAnalyticsEvent.h"
#include "analytics/KJAnalyticsProvider.h"
#include "analytics/KJNavigationControllerDelegateProxy.h"
#include "platform/net/NetError.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace {

using Operation = KJAnalyticsProvider::Operation;

void fail(net::Error* error, const char* domain, long code) {
    if (error) *error = net::Error{domain, code, {}};
}

}  // namespace

KJAnalytics::KJAnalytics() = default;
KJAnalytics::~KJAnalytics() = default;

KJAnalytics& KJAnalytics::sharedInstance() {
    // Never destroyed: providers may still report while the process ends.
    static KJAnalytics* instance = new KJAnalytics;
    return *instance;
}

void KJAnalytics::setupWithConfiguration(std::shared_ptr<KJAnalyticsConfiguration> configuration) {
    auto& self = sharedInstance();
    {
        std::lock_guard lock(self.mutex_);
        self.configuration_ = std::move(configuration);
    }
    self.configureProviders();
}

void KJAnalytics::configureProviders() {
    auto configuration = KJAnalytics::configuration();
    enumerateProvidersUsingBlock(
        [&](KJAnalyticsProvider& provider) { provider.startupWithConfiguration(configuration); });
}

bool KJAnalytics::registerProvider(std::shared_ptr<KJAnalyticsProvider> provider, net::Error* error) {
    if (!provider) {
        fail(error, kIllegalProviderErrorDomain, -2);
        return false;
    }
    auto& self = sharedInstance();
    std::shared_ptr<KJAnalyticsConfiguration> configuration;
    {
        std::lock_guard lock(self.mutex_);
        auto& providers = self.providers_;
        const KJAnalyticsProvider& added = *provider;
        const std::type_index type = typeid(added);
        bool known = std::any_of(providers.begin(), providers.end(),
                                 [&](const auto& existing) { return std::type_index(typeid(*existing)) == type; });
        if (known) {
            fail(error, kProviderAlreadyExistsErrorDomain, -1);
            return false;
        }
        providers.push_back(provider);
        // Stable, so providers of equal priority keep their order of registration.
        std::stable_sort(providers.begin(), providers.end(),
                         [](const auto& a, const auto& b) { return a->priority() > b->priority(); });
        configuration = self.configuration_;
    }
    provider->startupWithConfiguration(configuration);
    return true;
}

void KJAnalytics::removeProvider(const std::type_info& providerClass) {
    auto& self = sharedInstance();
    std::lock_guard lock(self.mutex_);
    std::erase_if(self.providers_, [&](const auto& provider) { return typeid(*provider) == providerClass; });
}

std::vector<std::shared_ptr<KJAnalyticsProvider>> KJAnalytics::providers() {
    auto& self = sharedInstance();
    std::lock_guard lock(self.mutex_);
    return self.providers_;
}

std::shared_ptr<KJAnalyticsConfiguration> KJAnalytics::configuration() {
    auto& self = sharedInstance();
    std::lock_guard lock(self.mutex_);
    return self.configuration_;
}

void KJAnalytics::enumerateProvidersUsingBlock(const ProviderVisitor& visitor) const {
    std::vector<std::shared_ptr<KJAnalyticsProvider>> providers;
    {
        std::lock_guard lock(mutex_);
        providers = providers_;
    }
    for (const auto& provider : providers) visitor(*provider);
}

void KJAnalytics::writeDebugLine(const std::string& text) const {
    auto configuration = KJAnalytics::configuration();
    if (!configuration || !configuration->debugEnabled) return;
    std::printf("[KJAnalytics]: %s\n", text.c_str());
    std::fflush(stdout);
}

void KJAnalytics::startSession() {
    sharedInstance().enumerateProvidersUsingBlock([](KJAnalyticsProvider& provider) {
        if (provider.respondsTo(Operation::startSession)) provider.startSession();
    });
}

void KJAnalytics::submitEvent(const std::shared_ptr<KJAnalyticsEvent>& event) {
    if (!event) return;
    auto& self = sharedInstance();
    self.writeDebugLine("submit event: " + event->identifier);
    if (auto timing = std::dynamic_pointer_cast<KJAnalyticsTimingEvent>(event)) {
        self.enumerateProvidersUsingBlock([&](KJAnalyticsProvider& provider) {
            if (provider.respondsTo(Operation::submitTimingEvent)) provider.submitTimingEvent(timing);
        });
        return;
    }
    self.enumerateProvidersUsingBlock([&](KJAnalyticsProvider& provider) { provider.submitEvent(event); });
}

void KJAnalytics::eventDidBegin(const std::shared_ptr<KJAnalyticsEvent>& event) {
    sharedInstance().reportRecording("did start event recording: ", event, Operation::eventDidBegin,
                                     &KJAnalyticsProvider::eventDidBegin);
}

void KJAnalytics::eventWillEnd(const std::shared_ptr<KJAnalyticsEvent>& event) {
    sharedInstance().reportRecording("will end event recording: ", event, Operation::eventWillEnd,
                                     &KJAnalyticsProvider::eventWillEnd);
}

void KJAnalytics::reportRecording(const char* debugText, const std::shared_ptr<KJAnalyticsEvent>& event,
                                  KJAnalyticsProvider::Operation operation, RecordingNotice notice) const {
    if (!event) return;
    writeDebugLine(debugText + event->identifier);
    enumerateProvidersUsingBlock([&](KJAnalyticsProvider& provider) {
        if (provider.respondsTo(operation)) (provider.*notice)(event);
    });
}

void KJAnalytics::pageDidAppear(const std::string& pageName) {
    auto& self = sharedInstance();
    self.writeDebugLine("did enter page: " + pageName);
    self.enumerateProvidersUsingBlock([&](KJAnalyticsProvider& provider) { provider.didEnterPage(pageName); });
}

void KJAnalytics::pageWillDisappear(const std::string& pageName) {
    auto& self = sharedInstance();
    self.writeDebugLine("will leave page: " + pageName);
    self.enumerateProvidersUsingBlock([&](KJAnalyticsProvider& provider) { provider.didLeavePage(pageName); });
}

void KJAnalytics::submitAPIStatus(const std::shared_ptr<KJAnalyticsApiStatus>& status) {
    sharedInstance().enumerateProvidersUsingBlock([&](KJAnalyticsProvider& provider) {
        if (provider.respondsTo(Operation::submitAPIStatus)) provider.submitAPIStatus(status);
    });
}

void KJAnalytics::submitAnalyticsError(const std::shared_ptr<KJAnalyticsError>& error) {
    sharedInstance().enumerateProvidersUsingBlock([&](KJAnalyticsProvider& provider) {
        if (provider.respondsTo(Operation::submitError)) provider.submitError(error);
    });
}

void KJAnalytics::submitException(const std::exception_ptr& exception) {
    sharedInstance().enumerateProvidersUsingBlock([&](KJAnalyticsProvider& provider) {
        if (provider.respondsTo(Operation::submitException)) provider.submitException(exception);
    });
}

void KJAnalytics::submitErrorWithIdentifier(const std::string& identifier) {
    sharedInstance().enumerateProvidersUsingBlock([&](KJAnalyticsProvider& provider) {
        if (provider.respondsTo(Operation::submitErrorWithIdentifier)) provider.submitErrorWithIdentifier(identifier);
    });
}

KJNavigationControllerDelegateProxy& KJAnalytics::navigationControllerDelegateProxy() {
    std::lock_guard lock(mutex_);
    if (!proxy_) proxy_ = std::make_unique<KJNavigationControllerDelegateProxy>(*this);
    return *proxy_;
}

void KJAnalytics::observeNavigationController(ui::NavigationController& navigationController) {
    auto& proxy = sharedInstance().navigationControllerDelegateProxy();
    // Observing the same controller again must not make the proxy its own original.
    if (navigationController.delegate() != &proxy) proxy.setOriginalDelegate(navigationController.delegate());
    navigationController.setDelegate(&proxy);
}

void KJAnalytics::didShowViewController(ui::NavigationController&, ui::ViewController& viewController, bool) {
    pageDidAppear(viewController.title());
}

void KJAnalytics::resetForTesting() {
    auto& self = sharedInstance();
    std::lock_guard lock(self.mutex_);
    self.configuration_.reset();
    self.providers_.clear();
    if (self.proxy_) self.proxy_->setOriginalDelegate(nullptr);
}
