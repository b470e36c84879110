#pragma once
#include <memory>
#include <string>
#include <vector>

#include "NetworkService/API/WNRequest.h"

class Competition;

// The rank lists of one competition ("/sms/ipad/v1/competitions/<cid>/toplists").
// Answers are stored as Competition rows carrying the cid asked for; after a
// transport failure the stored rows of that cid come back instead.
class WNRankAPI : public WNRequest {
public:
    std::string cid;

    std::string requestUrl() const override { return "/sms/ipad/v1/competitions/" + cid + "/toplists"; }
    std::optional<Parameters> requestArgument() override { return Parameters{{"caller", "1014"}}; }
    nlohmann::json parseModel(const nlohmann::json& answer) override;
    std::vector<Row>& getLocalData() override;

    std::vector<std::shared_ptr<Competition>> competitions();

private:
    void keep(const std::vector<std::shared_ptr<Competition>>& rows);
};
