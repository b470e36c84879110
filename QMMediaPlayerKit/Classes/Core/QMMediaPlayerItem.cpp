#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"

QMMediaPlayerItem::QMMediaPlayerItem(std::string streamID, QMMediaStreamType type, std::string qualityName)
    : streamID(std::move(streamID)), type(type), qualityName(std::move(qualityName)) {}

std::string QMMediaPlayerItem::description() const {
    return "PlayerItem: " + streamName + " <" + QMMediaStreamTypeName(type) + ":" + streamID + "|" + qualityName + ">";
}
