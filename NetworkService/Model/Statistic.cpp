#include "NetworkService/Model/Statistic.h"

#include <nlohmann/json.hpp>

namespace {

std::optional<std::string> counter(const nlohmann::json& stats, const char* key) {
    auto found = stats.find(key);
    if (found == stats.end() || found->is_null()) return std::nullopt;
    if (found->is_string()) return found->get<std::string>();
    if (found->is_number_integer() || found->is_number_unsigned()) return found->dump();
    if (found->is_number_float()) {
        double number = found->get<double>();
        if (number == static_cast<double>(static_cast<int64_t>(number))) return std::to_string(static_cast<int64_t>(number));
        return found->dump();
    }
    return std::nullopt;
}

}  // namespace

Statistic Statistic::statisticWithEntry(const nlohmann::json& entry) {
    Statistic model;
    if (!entry.is_object()) return model;
    auto id = entry.find("id");
    if (id != entry.end() && id->is_number()) model.teamId = id->get<int64_t>();
    auto stats = entry.find("stats");
    if (stats == entry.end() || !stats->is_object()) return model;
    const nlohmann::json& s = *stats;
    model.offsides = counter(s, "offsides");
    model.fouls = counter(s, "fouls");
    model.throwIns = counter(s, "throwIns");
    model.goalKicks = counter(s, "goalKicks");
    model.shotsOffGoal = counter(s, "shotsOffGoal");
    model.yellow = counter(s, "yellow");
    model.red = counter(s, "red");
    model.freeKicks = counter(s, "freeKicks");
    model.goalkeeperSaves = counter(s, "goalkeeperSaves");
    model.ballPossession = counter(s, "ballPossession");
    model.shotsOnGoal = counter(s, "shotsOnGoal");
    model.cornerKicks = counter(s, "cornerKicks");
    return model;
}
