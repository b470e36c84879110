#pragma once
#include <memory>
#include <string>

#include "NetworkService/API/WNRequest.h"

class WNChatMessage;

// Posts one chat line to the chat-history host ("/chat/message"). The chat
// service puts "message", "camp", "vtkey" and "sso_tk" into requestParam
// before each start. A refusal ({"code": n, "data": {"errorMessage": ...}})
// ends in requestCallbackFailure with error set to the refusal.
class WNChatMessageRequest : public WNRequest {
public:
    std::string baseUrl() const override;
    std::string requestUrl() const override { return "/chat/message"; }
    std::optional<Parameters> requestArgument() override;
    bool validateData(const nlohmann::json& answer) const override;
    nlohmann::json parseModel(const nlohmann::json& answer) override;

    std::string chatRoomId;
    // The server's copy of the sent line; none after a refusal.
    std::shared_ptr<WNChatMessage> message;
};
