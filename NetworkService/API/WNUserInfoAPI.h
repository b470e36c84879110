#pragma once
#include "NetworkService/API/WNRequest.h"

// Refreshes whether the current user has a phone number bound: the reply's
// "isIdentify" goes into the current row in memory; the next save of the
// main context stores it. Sent with start.
class WNUserInfoAPI : public WNRequest {
public:
    // The user to refresh.
    std::string uId;

    std::string baseUrl() const override;
    std::string requestUrl() const override;
    std::optional<Parameters> requestArgument() override { return Parameters{{"caller", "1014"}}; }
    nlohmann::json parseModel(const nlohmann::json& answer) override;
};
