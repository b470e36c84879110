#include "QMMediaPlayerKit/Classes/Core/QMMediaVODStreamMetadataParser.h"

#include <nlohmann/json.hpp>

std::unique_ptr<QMMediaVODStreamMetadataParser> QMMediaVODStreamMetadataParser::parser() {
    return std::make_unique<QMMediaVODStreamMetadataParser>();
}

const QMMediaStreamSchedulingMetadataParser::Weights& QMMediaVODStreamMetadataParser::weights() {
    // "mp4_800" is the standard quality and weighs as much as the live one.
    static const Weights table = {
        {"mp4_180", 180},   {"mp4_350", 350},   {"mp4_800", 1000},
        {"mp4_1300", 1300}, {"mp4_720p", 1800}, {"mp4_1080p3m", 3000},
    };
    return table;
}

std::shared_ptr<QMMediaStreamSchedulingMetadata> QMMediaVODStreamMetadataParser::parseMetadata(
    const nlohmann::json& data) const {
    auto metadata = std::make_shared<QMMediaStreamSchedulingMetadata>();
    metadata->setType(QMMediaStreamTypeVOD);
    metadata->status = integerValue(data, "status", 0);
    metadata->setAvailableQualifiedStreamItems(
        itemsOfInfos(data, weights(), [](QMMediaPlayerItem& item, const nlohmann::json& info) {
            if (!info.is_object()) return;
            for (const auto& [key, value] : info.items()) {
                if (key == "code")
                    item.setPlayable(integerValue(info, "code", 0) != 0);
                else
                    item.addSchedulingStreamURL({key, value.is_string() ? value.get<std::string>() : value.dump()});
            }
            for (const auto& address : item.schedulingStreamURLs()) {
                if (address.key != "mainUrl") continue;
                item.setPreferredSchedulingStreamURL(address.url);
                break;
            }
        }));
    return metadata;
}
