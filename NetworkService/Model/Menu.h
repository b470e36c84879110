#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace jsonmodel {
template <typename Model>
class Mapping;
}

// One channel of the news or the data tab; each field comes from the key of
// the same name in the menu answer.
struct Menu {
    std::string name;   // the channel's title
    int64_t index = 0;  // position among the channels
    int64_t resourceType = 0;
    int64_t level = 0;
    bool isNew = false;
    bool isHot = false;
    int64_t resourceId = 0;  // selects the content of the channel's page

    static void describeJson(jsonmodel::Mapping<Menu>& mapping);
    // One record per JSON object of the array; other elements are skipped.
    static std::vector<Menu> arrayFromJson(const nlohmann::json& rows);
};
