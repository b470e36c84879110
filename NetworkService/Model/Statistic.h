#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

// One team's statistics in one match (never stored). Counters are texts as
// sent (a number in decimal, "55%"); a counter the answer lacks, or one that
// cannot be a count, stays unset.
struct Statistic {
    std::optional<int64_t> teamId;
    std::optional<std::string> offsides, fouls, throwIns, goalKicks, shotsOffGoal, yellow, red, freeKicks,
        goalkeeperSaves, ballPossession, shotsOnGoal, cornerKicks;

    // From an entry of the statistics answer: {"id": team, "stats": {...}}.
    static Statistic statisticWithEntry(const nlohmann::json& entry);
};
