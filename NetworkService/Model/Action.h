#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace jsonmodel {
template <typename Model>
class Mapping;
}

// One event of a match's time line as the event list sends it. Events are
// not stored: every answer replaces the list a page shows.
struct Action {
    // The kind as the service writes it: "换人", "进球", "红牌", "黄牌", ...
    std::optional<std::string> type;
    std::optional<std::string> teamName;
    std::optional<std::string> teamImageUrl;
    std::optional<std::string> playerName;
    std::optional<std::string> playerImageUrl;
    // The players named under "up" and "down" of a substitution.
    std::optional<std::string> upPlayerName;
    std::optional<std::string> downPlayerName;
    // Seconds since kick-off.
    double passedTime = 0;
    std::optional<int64_t> teamId;

    static void describeJson(jsonmodel::Mapping<Action>& mapping);
    // Nothing for a value that is not an object.
    static std::optional<Action> fromJson(const nlohmann::json& object);
};
