#include "NetworkService/Model/Statistic.h"

#include <utility>

#include "NetworkService/Helpers/WNShowableNumber.h"
#include "platform/json/JsonModel.h"

namespace {

// Each counter from the member of its own name, a number as its decimal text.
const std::pair<const char*, std::optional<std::string> Statistic::*> kCounters[] = {
    {"offsides", &Statistic::offsides},
    {"fouls", &Statistic::fouls},
    {"throwIns", &Statistic::throwIns},
    {"goalKicks", &Statistic::goalKicks},
    {"shotsOffGoal", &Statistic::shotsOffGoal},
    {"yellow", &Statistic::yellow},
    {"red", &Statistic::red},
    {"freeKicks", &Statistic::freeKicks},
    {"goalkeeperSaves", &Statistic::goalkeeperSaves},
    {"ballPossession", &Statistic::ballPossession},
    {"shotsOnGoal", &Statistic::shotsOnGoal},
    {"cornerKicks", &Statistic::cornerKicks},
};

}  // namespace

Statistic Statistic::statisticWithEntry(const nlohmann::json& entry) {
    Statistic model;
    if (!entry.is_object()) return model;
    auto id = entry.find("id");
    if (id != entry.end()) model.teamId = jsonmodel::integerOf<int64_t>(*id);
    auto stats = entry.find("stats");
    if (stats == entry.end() || !stats->is_object()) return model;
    for (const auto& [key, counter] : kCounters) {
        // A counter that cannot be a count ("-7", 2^64) is missing, as an absent one is.
        auto value = stats->find(key);
        if (value != stats->end() && showableCountOf(*value)) model.*counter = jsonmodel::textAt(*stats, key);
    }
    return model;
}
