#include "QMMediaPlayerKit/Classes/Core/QMMediaStationStreamMetadataParser.h"

#include <nlohmann/json.hpp>

#include "QMMediaPlayerKit/Classes/Core/QMMediaLiveStreamMetadataParser.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "platform/net/UrlCoding.h"

std::unique_ptr<QMMediaStationStreamMetadataParser> QMMediaStationStreamMetadataParser::parser() {
    return std::make_unique<QMMediaStationStreamMetadataParser>();
}

std::shared_ptr<QMMediaStreamSchedulingMetadata> QMMediaStationStreamMetadataParser::parseMetadata(
    const nlohmann::json& data) const {
    auto metadata = std::make_shared<QMMediaStreamSchedulingMetadata>();
    metadata->setType(QMMediaStreamTypeStation);
    metadata->status = integerValue(data, "status", QMMediaStreamSchedulingMetadata::kStatusAvailable);
    auto settings = QMMediaPlayerInfrastructureContext::settings();
    const std::string subplat = settings ? settings->liveBackendSubplatID : "";
    const std::string plat = settings ? settings->liveBackendPlatID : "";
    QMMediaStreamSchedulingMetadata::Items items;
    auto rows = data.is_object() ? data.find("rows") : data.end();
    if (data.is_object() && rows != data.end() && rows->is_array()) {
        for (const auto& row : *rows) {
            auto item = std::make_shared<QMMediaPlayerItem>();
            item->setQualityName(textValue(row, "rateType").value_or(""));
            item->setAssignedStreamName(textValue(row, "streamName").value_or(""));
            if (auto url = textValue(row, "streamUrl")) {
                item->addSchedulingStreamURL({"", *url});
                item->setPreferredSchedulingStreamURL(*url + "&splatid=" + net::UrlCoding::percentEscape(subplat) +
                                                      "&platid=" + net::UrlCoding::percentEscape(plat));
            }
            items.push_back(std::move(item));
        }
    }
    sortByWeight(items, QMMediaLiveStreamMetadataParser::weights());
    metadata->setAvailableQualifiedStreamItems(std::move(items));
    return metadata;
}
