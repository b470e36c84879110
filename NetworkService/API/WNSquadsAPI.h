#pragma once
#include <memory>
#include <string>
#include <vector>

#include "NetworkService/API/WNRequest.h"

class Squads;

// The line-ups of one match ("/sms/ipad/v1/matches/<matchId>/squads?"),
// stored as Squads rows keyed by the match id; after a transport failure the
// stored line-ups of that match come back instead.
class WNSquadsAPI : public WNRequest {
public:
    // Kinds 0 and 1 both ask for the line-ups; any other kind has no path.
    unsigned requestType = 0;
    std::string matchId;

    std::string requestUrl() const override;
    std::optional<Parameters> requestArgument() override;
    nlohmann::json parseModel(const nlohmann::json& answer) override;
    std::vector<Row>& getLocalData() override;

    std::vector<std::shared_ptr<Squads>> squads();
};
