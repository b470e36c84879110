#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"

#include <mutex>

#include "QMMediaPlayerKit/Classes/Core/QMCloudService.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerDailyLog.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerLog.h"
#include "engine/platform/RvnService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/Reachability.h"
#include "platform/net/UrlCoding.h"
#include "platform/ui/Application.h"

namespace {

struct Context {
    std::mutex mutex;
    std::shared_ptr<QMMediaPlayerConfiguration> configuration;
    std::shared_ptr<QMCloudService> cloudService;
    // The activation work runs here, off the main thread.
    std::unique_ptr<foundation::DispatchQueue> operationQueue;
    std::optional<foundation::NotificationCenter::Token> activationObserver;
};

Context& context() {
    static Context instance;
    return instance;
}

void addObservers() {
    auto& shared = context();
    std::lock_guard lock(shared.mutex);
    if (shared.activationObserver) return;
    if (!shared.operationQueue)
        shared.operationQueue =
            std::make_unique<foundation::DispatchQueue>("com.korvanta.qmmediaplayer.context.operations");
    shared.activationObserver = foundation::NotificationCenter::defaultCenter().addObserver(
        ui::kUIApplicationDidBecomeActiveNotification, nullptr, [](const foundation::Notification&) {
            std::lock_guard lock(context().mutex);
            if (context().operationQueue)
                context().operationQueue->async(&QMMediaPlayerInfrastructureContext::applicationDidBecomeActive);
        });
}

// The device has no battery to report: state unknown (0), level -1.
std::string deviceInfo() {
    const auto device = foundation::Device::current();
    auto reachability = net::Reachability::reachabilityForInternetConnection();
    const auto status = reachability->currentReachabilityStatus();
    return "{\"system name\": \"" + device.systemName + "\", \"system version\": \"" + device.systemVersion +
           "\", \"model\": \"" + device.localizedModel + "\", \"battery status\": 0, \"battery level\": \"-100%\"" +
           ", \"networking status\": \"" + (status == net::NetworkStatus::NotReachable ? "disabled" : "enabled") +
           "\", \"networking type\": \"" + (status == net::NetworkStatus::ReachableViaWiFi ? "Wifi" : "3G") + "\"}";
}

}  // namespace

void QMMediaPlayerInfrastructureContext::registerApplicationWithConfiguration(
    std::shared_ptr<QMMediaPlayerConfiguration> configuration) {
    std::shared_ptr<QMCloudService> service;
    {
        std::lock_guard lock(context().mutex);
        if (configuration) context().configuration = configuration;
        service = context().cloudService;
    }
    // One engine per process: a second registration keeps the running one.
    if (!service) {
        service = std::make_shared<QMCloudService>(configuration);
        std::lock_guard lock(context().mutex);
        context().cloudService = service;
    }
    QM_LOG_INFO("RVN (version: " + std::to_string(rvnVersionNumber()) +
                ") service registerred with an application: id = " + applicationIdentifier() +
                ", bundle = " + foundation::Bundle::main().bundleIdentifier());
    addObservers();
    QM_LOG_DEBUG("Current Device Info: " + deviceInfo());
}

std::shared_ptr<const QMMediaPlayerConfiguration> QMMediaPlayerInfrastructureContext::settings() {
    std::lock_guard lock(context().mutex);
    return context().configuration;
}

void QMMediaPlayerInfrastructureContext::setSignedInUser(const std::string& token, const std::string& uid) {
    std::lock_guard lock(context().mutex);
    if (!context().configuration) return;
    context().configuration->token = token;
    context().configuration->uid = uid;
}

void QMMediaPlayerInfrastructureContext::setRelease(bool isRelease) {
    std::lock_guard lock(context().mutex);
    if (context().configuration) context().configuration->isRelease = isRelease;
}

std::string QMMediaPlayerInfrastructureContext::applicationIdentifier() {
    auto configuration = settings();
    return configuration ? configuration->appIdentifier : "";
}

std::shared_ptr<QMCloudService> QMMediaPlayerInfrastructureContext::cloudService() {
    std::lock_guard lock(context().mutex);
    return context().cloudService;
}

int QMMediaPlayerInfrastructureContext::rvnVersionNumber() {
    auto service = cloudService();
    return service ? service->internalService().versionNumber() : 0;
}

bool QMMediaPlayerInfrastructureContext::isCloudServiceReady() {
    auto service = cloudService();
    return service && service->internalService().ready();
}

int QMMediaPlayerInfrastructureContext::cloudServicePort() {
    return isCloudServiceReady() ? cloudService()->internalService().port() : 0;
}

std::optional<std::string> QMMediaPlayerInfrastructureContext::supportUrl() { return supportUrlWithContactNumber(""); }

std::optional<std::string> QMMediaPlayerInfrastructureContext::supportUrlWithContactNumber(const std::string& contact) {
    auto service = cloudService();
    if (!service) return std::nullopt;
    return service->internalService().supportNumber(net::UrlCoding::percentEscape(contact));
}

std::string QMMediaPlayerInfrastructureContext::stateUrl() {
    auto service = cloudService();
    if (!service) return {};
    return service->internalService().statePlayUrl(service->currentSchedulingURL().value_or("")) + "&gslb=1";
}

void QMMediaPlayerInfrastructureContext::applicationDidBecomeActive() {
    if (auto configuration = settings())
        QMMediaPlayerDailyLog::pruneOldFiles(configuration->logMessageFileDirectoryPath, foundation::Date::now());
    if (auto service = cloudService()) service->activate();
    QM_LOG_INFO("Application did become active, thus RVN service has also been activated");
}

void QMMediaPlayerInfrastructureContext::shutdown() {
    // The players' asks are cancelled, not waited for: those still queued
    // never run, and stopping the cloud service ends the one waiting for
    // the engine before the engine goes.
    QMMediaPlayerEngineAskQueue().cancelPending();
    if (auto service = cloudService()) service->invalidate();
}

void QMMediaPlayerInfrastructureContext::resetForTesting() {
    std::shared_ptr<QMCloudService> service;
    std::unique_ptr<foundation::DispatchQueue> queue;
    {
        std::lock_guard lock(context().mutex);
        if (context().activationObserver)
            foundation::NotificationCenter::defaultCenter().removeObserver(*context().activationObserver);
        context().activationObserver.reset();
        context().configuration.reset();
        service = std::move(context().cloudService);
        queue = std::move(context().operationQueue);
    }
    foundation::DispatchQueue::drainForTesting();
    if (service) service->invalidate();
}
