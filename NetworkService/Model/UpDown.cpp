#include "NetworkService/Model/UpDown.h"

#include "platform/json/JsonModel.h"

void UpDown::describeJson(jsonmodel::Mapping<UpDown>& mapping) {
    mapping.map(&UpDown::matchId, "matchId")
        .map(&UpDown::homeTeamId, "homeTeamId")
        .map(&UpDown::homeTeamUp, "homeTeamUp")
        .map(&UpDown::guestTeamId, "guestTeamId")
        .map(&UpDown::guestTeamUp, "guestTeamUp")
        .map(&UpDown::competitors, "competitors");
}

std::optional<UpDown> UpDown::fromJson(const nlohmann::json& object) { return jsonmodel::fromJson<UpDown>(object); }
