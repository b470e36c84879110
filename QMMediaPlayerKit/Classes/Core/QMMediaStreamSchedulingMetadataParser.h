#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamSchedulingMetadata.h"

// Turns the "data" object of a stream service reply into metadata. Each kind
// of stream has its parser and its table of quality weights; items are
// ordered by weight, highest first, unknown qualities last.
class QMMediaStreamSchedulingMetadataParser {
public:
    using Weights = std::map<std::string, int>;

    virtual ~QMMediaStreamSchedulingMetadataParser() = default;
    virtual std::shared_ptr<QMMediaStreamSchedulingMetadata> parseMetadata(const nlohmann::json& data) const = 0;

    // The parser of a stream kind; null for other kinds.
    static std::unique_ptr<QMMediaStreamSchedulingMetadataParser> parserWithStreamType(QMMediaStreamType type);

protected:
    using FillItem = std::function<void(QMMediaPlayerItem& item, const nlohmann::json& info)>;
    // One item per entry of data's "infos" object (quality name -> info),
    // filled by fill and sorted by weight.
    static QMMediaStreamSchedulingMetadata::Items itemsOfInfos(const nlohmann::json& data, const Weights& weights,
                                                               const FillItem& fill);
    // Stable, so equal weights keep the reply's order.
    static void sortByWeight(QMMediaStreamSchedulingMetadata::Items& items, const Weights& weights);
    // The number of a JSON number or numeric text; fallback otherwise.
    static int64_t integerValue(const nlohmann::json& object, const char* key, int64_t fallback);
    // The text of a JSON text (or the written form of a number); nullopt otherwise.
    static std::optional<std::string> textValue(const nlohmann::json& object, const char* key);
};
