#pragma once
#include <vector>

#include "NetworkService/API/WNMatchPartAPI.h"
#include "NetworkService/Model/Action.h"

// The live events of one match (goals, cards, substitutions).
// responseModel holds the Action records of the last answer whose "data"
// was a list; an answer with anything else there keeps the earlier
// records. The delegate hears of every valid answer.
class WNActionAPI : public WNMatchPartAPI {
public:
    WNActionAPI() : WNMatchPartAPI("action") {}

    nlohmann::json parseModel(const nlohmann::json& answer) override;

    // responseModel as Action records.
    std::vector<Action> actions();
};
