#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"

QMMediaPlayerItem::QMMediaPlayerItem(std::string streamID, QMMediaStreamType type, std::string qualityName)
    : qualityName_(std::move(qualityName)) {
    resource_.streamID = std::move(streamID);
    resource_.type = type;
}

std::string QMMediaPlayerItem::description() const {
    return "PlayerItem: " + resource_.streamName + " <" + QMMediaStreamTypeName(resource_.type) + ":" +
           resource_.streamID + "|" + qualityName_ + ">";
}
