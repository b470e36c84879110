#pragma once
#include <string>

#include "NetworkService/API/WNRequest.h"

// The support counters of a match's two teams on the user host.
// responseModel holds at most one UpDown: the last answer's.
class WNUpDownAPI : public WNRequest {
public:
    // 0 reads the counters.
    unsigned type = 0;
    // The match asked for; set before every start.
    std::string matchId;

    std::string baseUrl() const override;
    std::string requestUrl() const override { return "/user/v1/updown/"; }
    std::optional<Parameters> requestArgument() override;
    nlohmann::json parseModel(const nlohmann::json& answer) override;
};
