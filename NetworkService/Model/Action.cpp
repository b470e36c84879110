#include "NetworkService/Model/Action.h"

#include "platform/json/JsonModel.h"

void Action::describeJson(jsonmodel::Mapping<Action>& mapping) {
    mapping.map(&Action::type, "type")
        .map(&Action::playerName, "playerName")
        .map(&Action::upPlayerName, "content.up.playerName")
        .map(&Action::passedTime, "passedTime")
        .map(&Action::teamId, "tid");
}

std::optional<Action> Action::fromJson(const nlohmann::json& object) { return jsonmodel::fromJson<Action>(object); }
