#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamSchedulingMetadata.h"

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"

void QMMediaStreamSchedulingMetadata::setResourceID(std::string value) {
    resourceID_ = std::move(value);
    refreshStreamItems();
}

void QMMediaStreamSchedulingMetadata::setResourceName(std::string value) {
    resourceName_ = std::move(value);
    refreshStreamItems();
}

void QMMediaStreamSchedulingMetadata::setEpisodeid(std::string value) {
    episodeid_ = std::move(value);
    refreshStreamItems();
}

void QMMediaStreamSchedulingMetadata::setChannelEname(std::string value) {
    channelEname_ = std::move(value);
    refreshStreamItems();
}

void QMMediaStreamSchedulingMetadata::setType(QMMediaStreamType value) {
    type_ = value;
    refreshStreamItems();
}

void QMMediaStreamSchedulingMetadata::setLiveStartTime(std::optional<std::string> value) {
    liveStartTime_ = std::move(value);
    refreshStreamItems();
}

void QMMediaStreamSchedulingMetadata::refreshStreamItems() {
    if (!items_) return;
    // The service's times are Beijing time whatever the device's zone.
    static const auto shanghai = foundation::TimeZone::named("Asia/Shanghai");
    QMMediaPlayerItem::Resource resource;
    resource.streamID = resourceID_;
    resource.type = type_;
    resource.streamName = resourceName_;
    resource.episodeid = episodeid_;
    resource.channelEname = channelEname_;
    if (liveStartTime_) resource.liveStartTime = QMMediaPlayerUtilities::dateFromString(*liveStartTime_, shanghai);
    for (const auto& item : *items_) item->setResource(resource);
}
