#pragma once
#include "NetworkService/API/WNMatchPartAPI.h"

// The preview of a match: the two teams' meetings ("confrontations" with
// "stats" and "matches"), and each team's recent ("near") and upcoming
// ("future") matches. After an answer responseModel holds the preview as
// one JSON object.
class WNProspectAPI : public WNMatchPartAPI {
public:
    WNProspectAPI() : WNMatchPartAPI("against") {}

    nlohmann::json parseModel(const nlohmann::json& answer) override;
};
