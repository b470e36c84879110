#include "NetworkService/Model/Vote.h"

#include "platform/json/JsonModel.h"

void Vote::describeJson(jsonmodel::Mapping<Vote>& mapping) {
    mapping.map(&Vote::teamId, "id").map(&Vote::vote, "vote");
}

std::optional<Vote> Vote::fromJson(const nlohmann::json& object) { return jsonmodel::fromJson<Vote>(object); }
