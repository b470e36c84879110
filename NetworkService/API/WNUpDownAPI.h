#pragma once
#include <memory>
#include <optional>
#include <string>

#include "NetworkService/API/WNRequest.h"

struct UpDown;

// The pre-match support counters of the user host: one instance reads them,
// another sends one vote. Both go out as GET; a vote differs only by its
// extra parameters ("_method" = "POST" among them). After a valid answer
// responseModel holds at most one UpDown (the last answer's).
class WNUpDownAPI : public WNRequest {
public:
    static constexpr unsigned kTypeRead = 0;
    static constexpr unsigned kTypeVote = 1;

    std::string matchId;
    // The supported side's id as text; votes only.
    std::string teamId;
    // The vote's value; votes only.
    std::string updown;
    unsigned type = kTypeRead;

    std::string baseUrl() const override;
    std::string requestUrl() const override { return "/user/v1/updown/"; }
    std::optional<Parameters> requestArgument() override;
    nlohmann::json parseModel(const nlohmann::json& answer) override;

    // A copy of the answer held in responseModel, or none.
    std::shared_ptr<UpDown> upDown();
};
