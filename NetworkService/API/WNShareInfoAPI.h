#pragma once
#include <optional>
#include <string>

#include "NetworkService/API/WNRequest.h"

// The share text of one item ("title", "desc", "pic", "url") from the
// static data host. responseModel holds the answer's JSON objects.
class WNShareInfoAPI : public WNRequest {
public:
    // Sent as "id"; none goes as empty text.
    std::optional<std::string> shareId;
    long shareType = 0;

    std::string requestUrl() const override { return "/sms/ipad/v1/share"; }
    std::optional<Parameters> requestArgument() override;
    nlohmann::json parseModel(const nlohmann::json& answer) override;
};
