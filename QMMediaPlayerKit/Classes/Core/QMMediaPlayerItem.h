#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamType.h"
#include "platform/foundation/Date.h"

// One scheduling address of a quality as the stream service lists it: a bare
// URL (key empty) or one named entry of an on-demand quality ("mainUrl", ...).
struct QMMediaSchedulingAddress {
    std::string key;
    std::string url;
    bool operator==(const QMMediaSchedulingAddress&) const = default;
};

// One playable quality of a resource. Holders share it (std::shared_ptr), so
// the player's current item is the very object the page chose. A stream
// parser fills in the quality; the scheduling metadata then names the
// resource every item of its list belongs to.
class QMMediaPlayerItem {
public:
    // The resource the quality belongs to, the same for every item of one
    // scheduling answer.
    struct Resource {
        std::string streamID;
        QMMediaStreamType type = 0;
        std::string streamName;
        std::string episodeid;
        std::string channelEname;
        std::optional<foundation::Date> liveStartTime;
    };

    QMMediaPlayerItem() = default;
    QMMediaPlayerItem(std::string streamID, QMMediaStreamType type, std::string qualityName);

    // "PlayerItem: name <KIND:id|quality>".
    std::string description() const;

    const std::string& streamID() const { return resource_.streamID; }
    QMMediaStreamType type() const { return resource_.type; }
    const std::string& streamName() const { return resource_.streamName; }
    const std::string& episodeid() const { return resource_.episodeid; }
    const std::string& channelEname() const { return resource_.channelEname; }
    const std::optional<foundation::Date>& liveStartTime() const { return resource_.liveStartTime; }
    void setResource(Resource resource) { resource_ = std::move(resource); }

    const std::string& qualityName() const { return qualityName_; }
    void setQualityName(std::string name) { qualityName_ = std::move(name); }
    // The stream name a station's quality is served under.
    const std::string& assignedStreamName() const { return assignedStreamName_; }
    void setAssignedStreamName(std::string name) { assignedStreamName_ = std::move(name); }
    const std::vector<QMMediaSchedulingAddress>& schedulingStreamURLs() const { return schedulingStreamURLs_; }
    void addSchedulingStreamURL(QMMediaSchedulingAddress address) {
        schedulingStreamURLs_.push_back(std::move(address));
    }
    // The URL the stream providers use; without it a provider does nothing.
    const std::optional<std::string>& preferredSchedulingStreamURL() const { return preferredSchedulingStreamURL_; }
    void setPreferredSchedulingStreamURL(std::optional<std::string> url) {
        preferredSchedulingStreamURL_ = std::move(url);
    }
    bool isPlayable() const { return isPlayable_; }
    void setPlayable(bool playable) { isPlayable_ = playable; }

private:
    friend struct QMMediaPlayerItemTestAccess;

    Resource resource_;
    std::string qualityName_;
    std::string assignedStreamName_;
    std::vector<QMMediaSchedulingAddress> schedulingStreamURLs_;
    std::optional<std::string> preferredSchedulingStreamURL_;
    bool isPlayable_ = false;
};
