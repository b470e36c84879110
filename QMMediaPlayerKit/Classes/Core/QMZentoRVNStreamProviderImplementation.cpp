#include "QMMediaPlayerKit/Classes/Core/QMZentoRVNStreamProviderImplementation.h"

#include "QMMediaPlayerKit/Classes/Core/QMCloudService.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerLog.h"

std::shared_ptr<QMZentoRVNStreamProviderImplementation> QMZentoRVNStreamProviderImplementation::provider() {
    QM_LOG_INFO("Initializing RVN enhanced stream provider, using RVN provided HLS server");
    return std::make_shared<QMZentoRVNStreamProviderImplementation>();
}

void QMZentoRVNStreamProviderImplementation::loadPlayableItemWithMetadata(
    const std::shared_ptr<QMMediaPlayerItem>& item, int32_t timeshift, const std::optional<std::string>& parameter,
    const Completion& completion) {
    const auto scheduling = item ? schedulingURL(*item, timeshift, parameter) : std::nullopt;
    if (!scheduling) return;
    auto service = QMMediaPlayerInfrastructureContext::cloudService();
    if (!service) {
        QM_LOG_ERROR(item->description() + " has no RVN service to ask for a playable stream url");
        if (completion)
            completion(net::Error{QMCloudService::kErrorDomain, QMCloudService::kNotStartedCode, {}}, nullptr);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        loadedSchedulingURL_ = scheduling;
    }
    service->syncStreamURLWithSchedulingURL(*scheduling, [&](const net::Error& error, const std::string& playURL) {
        QM_LOG_INFO(item->description() + " obtained preferred playable stream url: " + playURL);
        if (!completion) return;
        // The engine names its play URL even when it failed to open the
        // stream; that address serves nothing playable.
        const bool failed = error.code < 0 || playURL.empty();
        completion(error, failed ? nullptr : makeItem(playURL));
    });
}

void QMZentoRVNStreamProviderImplementation::cancelTasks() {
    QM_LOG_INFO("RVN enchanced stream provider stop url");
    std::optional<std::string> loaded;
    {
        std::lock_guard lock(mutex_);
        loaded = loadedSchedulingURL_;
    }
    if (!loaded) return;
    if (auto service = QMMediaPlayerInfrastructureContext::cloudService()) service->stopSchedulingURL(*loaded);
}
