#pragma once
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamSchedulingMetadataParser.h"

// On-demand replies: "status" and "infos", quality name -> {"code",
// "mainUrl" and further named addresses}.
class QMMediaVODStreamMetadataParser : public QMMediaStreamSchedulingMetadataParser {
public:
    static std::unique_ptr<QMMediaVODStreamMetadataParser> parser();
    static const Weights& weights();
    std::shared_ptr<QMMediaStreamSchedulingMetadata> parseMetadata(const nlohmann::json& data) const override;
};
