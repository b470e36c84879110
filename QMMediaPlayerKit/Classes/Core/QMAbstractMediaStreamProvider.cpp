#include "QMMediaPlayerKit/Classes/Core/QMAbstractMediaStreamProvider.h"

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerLog.h"
#include "platform/av/PlayerItem.h"

std::shared_ptr<QMAbstractMediaStreamProvider> QMAbstractMediaStreamProvider::provider() {
    throw QMSubclassingRequiredError();
}

void QMAbstractMediaStreamProvider::loadPlayableItemWithMetadata(const std::shared_ptr<QMMediaPlayerItem>&, int32_t,
                                                                 const std::optional<std::string>&, const Completion&) {
    throw QMSubclassingRequiredError();
}

std::optional<std::string> QMAbstractMediaStreamProvider::schedulingURL(const QMMediaPlayerItem& item,
                                                                        int32_t timeshift,
                                                                        const std::optional<std::string>& parameter) {
    if (!item.preferredSchedulingStreamURL()) return std::nullopt;
    // The scheduling URL already carries a query; the service takes the
    // shift as negative seconds.
    std::string url = *item.preferredSchedulingStreamURL();
    if (timeshift >= 1) url += "&timeshift=-" + std::to_string(timeshift);
    if (parameter) url += *parameter;
    QM_LOG_INFO(item.description() + " obtained preferred scheduling stream url: " + url);
    return url;
}

std::shared_ptr<av::PlayerItem> QMAbstractMediaStreamProvider::makeItem(const std::string& url) const {
    return av::PlayerItem::playerItemWithURL(url, loadOptions_);
}
