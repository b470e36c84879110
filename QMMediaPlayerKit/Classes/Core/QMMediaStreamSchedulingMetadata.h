#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"

// The qualities of one resource as the stream service lists them, highest
// first. Setting one of the request's fields (or the start time) copies all
// of them onto every item.
class QMMediaStreamSchedulingMetadata {
public:
    using Items = std::vector<std::shared_ptr<QMMediaPlayerItem>>;

    // The service's "streams available" status.
    static constexpr int64_t kStatusAvailable = 10000;

    const std::string& resourceID() const { return resourceID_; }
    const std::string& resourceName() const { return resourceName_; }
    const std::string& episodeid() const { return episodeid_; }
    const std::string& channelEname() const { return channelEname_; }
    QMMediaStreamType type() const { return type_; }
    // "yyyy-MM-dd HH:mm:ss", meant in Asia/Shanghai.
    const std::optional<std::string>& liveStartTime() const { return liveStartTime_; }
    const std::optional<Items>& availableQualifiedStreamItems() const { return items_; }

    void setResourceID(std::string value);
    void setResourceName(std::string value);
    void setEpisodeid(std::string value);
    void setChannelEname(std::string value);
    void setType(QMMediaStreamType value);
    void setLiveStartTime(std::optional<std::string> value);
    void setAvailableQualifiedStreamItems(Items items) { items_ = std::move(items); }

    void refreshStreamItems();

    int64_t status = 0;

private:
    std::string resourceID_;
    std::string resourceName_;
    std::string episodeid_;
    std::string channelEname_;
    QMMediaStreamType type_ = 0;
    std::optional<std::string> liveStartTime_;
    std::optional<Items> items_;
};
