#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "NetworkService/Model/Vote.h"

namespace jsonmodel { template <typename Model> class Mapping; }

// The pre-match support answer of a match.
struct UpDown {
    std::optional<int64_t> homeTeamUp;   // supporters of the home team
    std::optional<int64_t> guestTeamUp;  // supporters of the away team
    std::vector<Vote> competitors;

    static void describeJson(jsonmodel::Mapping<UpDown>& mapping);
    static std::optional<UpDown> fromJson(const nlohmann::json& object);
};
