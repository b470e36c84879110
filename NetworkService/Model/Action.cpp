#include "NetworkService/Model/Action.h"

#include "platform/json/JsonModel.h"

void Action::describeJson(jsonmodel::Mapping<Action>& mapping) {
    mapping.map(&Action::type, "type")
        .map(&Action::teamName, "teamName")
        .map(&Action::teamImageUrl, "teamImageUrl")
        .map(&Action::playerName, "playerName")
        .map(&Action::playerImageUrl, "playerImageUrl")
        .map(&Action::upPlayerName, "content.up.playerName")
        .map(&Action::downPlayerName, "content.down.playerName")
        .map(&Action::passedTime, "passedTime")
        .map(&Action::teamId, "tid");
}

std::optional<Action> Action::fromJson(const nlohmann::json& object) { return jsonmodel::fromJson<Action>(object); }
