#pragma once
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamSchedulingMetadataParser.h"

// Carousel station replies: "status" (when present) and "rows", each with
// "rateType", "streamName" and "streamUrl".
class QMMediaStationStreamMetadataParser : public QMMediaStreamSchedulingMetadataParser {
public:
    static std::unique_ptr<QMMediaStationStreamMetadataParser> parser();
    std::shared_ptr<QMMediaStreamSchedulingMetadata> parseMetadata(const nlohmann::json& data) const override;
};
