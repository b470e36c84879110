#pragma once
#include "NetworkService/API/WNMatchPartAPI.h"

// A football match's statistics. After an answer responseModel holds one
// record (a JSON object) per team.
class WNStatisticAPI : public WNMatchPartAPI {
public:
    WNStatisticAPI() : WNMatchPartAPI("stat") {}

    nlohmann::json parseModel(const nlohmann::json& answer) override;
};
