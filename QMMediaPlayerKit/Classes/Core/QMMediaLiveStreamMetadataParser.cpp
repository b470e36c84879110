#include "QMMediaPlayerKit/Classes/Core/QMMediaLiveStreamMetadataParser.h"

#include <nlohmann/json.hpp>

std::unique_ptr<QMMediaLiveStreamMetadataParser> QMMediaLiveStreamMetadataParser::parser() {
    return std::make_unique<QMMediaLiveStreamMetadataParser>();
}

const QMMediaStreamSchedulingMetadataParser::Weights& QMMediaLiveStreamMetadataParser::weights() {
    static const Weights table = {
        {"flv_350", 350}, {"flv_1000", 1000}, {"flv_1300", 1300}, {"flv_720p", 1800}, {"flv_1080p3m", 3000},
    };
    return table;
}

std::shared_ptr<QMMediaStreamSchedulingMetadata> QMMediaLiveStreamMetadataParser::parseMetadata(
    const nlohmann::json& data) const {
    auto metadata = std::make_shared<QMMediaStreamSchedulingMetadata>();
    metadata->setType(QMMediaStreamTypeLive);
    metadata->status = integerValue(data, "status", 0);
    metadata->setLiveStartTime(textValue(data, "liveStartTime"));
    metadata->setAvailableQualifiedStreamItems(
        itemsOfInfos(data, weights(), [](QMMediaPlayerItem& item, const nlohmann::json& info) {
            item.setPlayable(integerValue(info, "code", 0) != 0);
            // An entry without its URL stays listed but has nothing to play.
            if (auto url = textValue(info, "url")) {
                item.addSchedulingStreamURL({"", *url});
                item.setPreferredSchedulingStreamURL(*url);
            }
        }));
    return metadata;
}
