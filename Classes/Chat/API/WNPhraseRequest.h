#pragma once
#include <string>

#include "NetworkService/API/WNRequest.h"

// The quick phrases of a game type, from the open-interface host. After an
// answer responseModel holds each phrase's "content" (JSON values).
class WNPhraseRequest : public WNRequest {
public:
    std::string baseUrl() const override;
    std::string requestUrl() const override { return "/api/chartroom/v1/shortcut/list"; }
    std::optional<Parameters> requestArgument() override;
    bool validateData(const nlohmann::json& answer) const override;
    nlohmann::json parseModel(const nlohmann::json& answer) override;

    std::string gameId;
};
