#pragma once
#include <string>

#include "NetworkService/API/WNRequest.h"

// A request about one match on the static data host:
// "/sms/ipad/v1/matches/<matchId>/<part>" with caller 1014. One object
// serves the matches a page shows one after another, so the owner sets
// matchId before every start.
class WNMatchPartAPI : public WNRequest {
public:
    std::string matchId;
    void setMatchId(std::string id) { matchId = std::move(id); }

    std::string requestUrl() const override { return "/sms/ipad/v1/matches/" + matchId + "/" + part_; }
    std::optional<Parameters> requestArgument() override;

protected:
    explicit WNMatchPartAPI(std::string part) : part_(std::move(part)) {}

private:
    std::string part_;
};
