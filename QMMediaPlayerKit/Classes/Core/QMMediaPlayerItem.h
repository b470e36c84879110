#pragma once
#include <optional>
#include <string>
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
// the player's current item is the very object the page chose.
class QMMediaPlayerItem {
public:
    QMMediaPlayerItem() = default;
    QMMediaPlayerItem(std::string streamID, QMMediaStreamType type, std::string qualityName);

    // "PlayerItem: name <KIND:id|quality>".
    std::string description() const;

    std::string streamID;
    QMMediaStreamType type = 0;
    std::string qualityName;
    std::string streamName;
    std::string assignedStreamName;
    std::string episodeid;
    std::string channelEname;
    std::vector<QMMediaSchedulingAddress> schedulingStreamURLs;
    // The URL the stream providers use; without it a provider does nothing.
    std::optional<std::string> preferredSchedulingStreamURL;
    std::optional<foundation::Date> liveStartTime;
    bool isPlayable = false;
};
