#include "QMMediaPlayerKit/Classes/Core/QMDefaultStreamProviderImplementation.h"

#include "QMMediaPlayerKit/Classes/Core/QMCloudService.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerLog.h"

std::shared_ptr<QMDefaultStreamProviderImplementation> QMDefaultStreamProviderImplementation::provider() {
    QM_LOG_INFO("Initializing default stream provider, not using RVN provided HLS server, using CDN server IP address");
    return std::make_shared<QMDefaultStreamProviderImplementation>();
}

void QMDefaultStreamProviderImplementation::loadPlayableItemWithMetadata(const std::shared_ptr<QMMediaPlayerItem>& item,
                                                                         int32_t timeshift,
                                                                         const std::optional<std::string>& parameter,
                                                                         const Completion& completion) {
    const auto scheduling = item ? schedulingURL(*item, timeshift, parameter) : std::nullopt;
    if (!scheduling) return;
    auto service = QMMediaPlayerInfrastructureContext::cloudService();
    const std::string url = service ? service->directStreamURLWithSchedulingURL(*scheduling) : *scheduling;
    QM_LOG_INFO(item->description() + " obtained preferred playable stream url: " + url);
    if (completion) completion(std::nullopt, makeItem(url));
}

void QMDefaultStreamProviderImplementation::cancelTasks() {
    // This provider plays straight from the CDN: the engine serves none of
    // its streams, so there is nothing of its own to stop there.
    QM_LOG_INFO("Default stream provider stop url");
}
