#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamSchedulingMetadataParser.h"

#include <algorithm>
#include <cstdlib>

#include "QMMediaPlayerKit/Classes/Core/QMMediaLiveStreamMetadataParser.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStationStreamMetadataParser.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaVODStreamMetadataParser.h"
#include "platform/json/JsonModel.h"

std::unique_ptr<QMMediaStreamSchedulingMetadataParser> QMMediaStreamSchedulingMetadataParser::parserWithStreamType(
    QMMediaStreamType type) {
    switch (type) {
        case QMMediaStreamTypeVOD: return QMMediaVODStreamMetadataParser::parser();
        case QMMediaStreamTypeLive: return QMMediaLiveStreamMetadataParser::parser();
        case QMMediaStreamTypeStation: return QMMediaStationStreamMetadataParser::parser();
        default: return nullptr;
    }
}

void QMMediaStreamSchedulingMetadataParser::sortByWeight(QMMediaStreamSchedulingMetadata::Items& items,
                                                         const Weights& weights) {
    auto weight = [&weights](const std::shared_ptr<QMMediaPlayerItem>& item) {
        auto found = weights.find(item->qualityName());
        return found == weights.end() ? 0 : found->second;
    };
    std::stable_sort(items.begin(), items.end(),
                     [&weight](const auto& a, const auto& b) { return weight(a) > weight(b); });
}

QMMediaStreamSchedulingMetadata::Items QMMediaStreamSchedulingMetadataParser::itemsOfInfos(const nlohmann::json& data,
                                                                                           const Weights& weights,
                                                                                           const FillItem& fill) {
    QMMediaStreamSchedulingMetadata::Items items;
    auto infos = data.is_object() ? data.find("infos") : data.end();
    if (data.is_object() && infos != data.end() && infos->is_object()) {
        for (const auto& [quality, info] : infos->items()) {
            auto item = std::make_shared<QMMediaPlayerItem>();
            item->setQualityName(quality);
            fill(*item, info);
            items.push_back(std::move(item));
        }
    }
    sortByWeight(items, weights);
    return items;
}

int64_t QMMediaStreamSchedulingMetadataParser::integerValue(const nlohmann::json& object, const char* key,
                                                            int64_t fallback) {
    if (!object.is_object()) return fallback;
    auto found = object.find(key);
    if (found == object.end()) return fallback;
    // A number past int64's range is held at its end.
    if (found->is_number()) return *jsonmodel::clampedIntegerOf<int64_t>(*found);
    if (found->is_string()) return std::strtoll(found->get_ref<const std::string&>().c_str(), nullptr, 10);
    if (found->is_boolean()) return found->get<bool>() ? 1 : 0;
    return fallback;
}

std::optional<std::string> QMMediaStreamSchedulingMetadataParser::textValue(const nlohmann::json& object,
                                                                            const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    if (found->is_string()) return found->get<std::string>();
    if (found->is_number()) return found->dump();
    return std::nullopt;
}
