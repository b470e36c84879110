#pragma once
#include <memory>
#include <string>

#include "NetworkService/API/WNRequest.h"

struct UpDown;

// The support counters of a match's two teams on the user host. After a
// valid answer responseModel holds at most one shared_ptr<UpDown>.
class WNUpDownAPI : public WNRequest {
public:
    static constexpr unsigned kTypeRead = 0;

    unsigned type = kTypeRead;
    // The match asked for; set before every start.
    std::string matchId;

    std::string baseUrl() const override;
    std::string requestUrl() const override { return "/user/v1/updown/"; }
    std::optional<Parameters> requestArgument() override;
    nlohmann::json parseModel(const nlohmann::json& answer) override;

    // The answer held in responseModel, or none.
    std::shared_ptr<UpDown> upDown();
};
