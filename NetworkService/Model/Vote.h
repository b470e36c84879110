#pragma once
#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace jsonmodel {
template <typename Model>
class Mapping;
}

// The support count of one team in the pre-match support answer.
struct Vote {
    std::optional<int64_t> teamId;  // from "id"
    std::optional<int64_t> vote;    // supporters of that team

    static void describeJson(jsonmodel::Mapping<Vote>& mapping);
    static std::optional<Vote> fromJson(const nlohmann::json& object);
};
