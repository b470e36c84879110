#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "NetworkService/Model/Vote.h"

namespace jsonmodel {
template <typename Model>
class Mapping;
}

// The pre-match support answer of a match. What is shown comes from
// competitors; the home and guest fields are filled from it by their users.
struct UpDown {
    // Kept as text whatever the service writes: it is compared as text with
    // the shown match's id.
    std::optional<std::string> matchId;
    std::optional<int64_t> homeTeamId;
    std::optional<int64_t> homeTeamUp;  // supporters of the home team
    std::optional<int64_t> guestTeamId;
    std::optional<int64_t> guestTeamUp;  // supporters of the away team
    std::vector<Vote> competitors;

    static void describeJson(jsonmodel::Mapping<UpDown>& mapping);
    static std::optional<UpDown> fromJson(const nlohmann::json& object);
};
