#pragma once
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamSchedulingMetadataParser.h"

// Live replies: "status", "liveStartTime" and "infos", quality name ->
// {"code", "url"}.
class QMMediaLiveStreamMetadataParser : public QMMediaStreamSchedulingMetadataParser {
public:
    static std::unique_ptr<QMMediaLiveStreamMetadataParser> parser();
    // Shared with station replies, which carry the same qualities.
    static const Weights& weights();
    std::shared_ptr<QMMediaStreamSchedulingMetadata> parseMetadata(const nlohmann::json& data) const override;
};
