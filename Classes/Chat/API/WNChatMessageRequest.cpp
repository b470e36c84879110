#include "Classes/Chat/API/WNChatMessageRequest.h"

#include "Classes/Chat/Model/WNChatFields.h"
#include "Classes/Chat/Model/WNChatMessage.h"
#include "platform/json/JsonModel.h"
#include "platform/net/ServiceHosts.h"

namespace {

constexpr long kAccepted = 2000;
// A refusal without a text still has to read as one.
constexpr const char* kUnknownError = "unknown error";

}  // namespace

std::string WNChatMessageRequest::baseUrl() const {
    return net::ServiceHosts::shared().get(net::ServiceHost::ChatHistory);
}

std::optional<WNRequest::Parameters> WNChatMessageRequest::requestArgument() {
    Parameters arguments = requestParam();
    arguments["roomId"] = chatRoomId;
    arguments["version"] = "2.0";
    return arguments;
}

bool WNChatMessageRequest::validateData(const nlohmann::json& answer) const {
    if (!answer.is_object() || !answer.contains("code")) return false;
    const auto& code = answer["code"];
    if (code.is_number() && code.get<double>() == kAccepted) return true;
    const auto& data = WNChatFields::member(answer, "data");
    return data.is_object() && data.contains("errorMessage");
}

nlohmann::json WNChatMessageRequest::parseModel(const nlohmann::json& answer) {
    message.reset();
    const auto& data = WNChatFields::member(answer, "data");
    message = WNChatMessage::fromJSON(WNChatFields::member(data, "result"));
    if (message) {
        message->setSendState(WNChatMessage::SendState::Sent);
        notifySuccess();
        return answer;
    }
    const auto& text = WNChatFields::member(data, "errorMessage");
    std::string domain = text.is_string() ? text.get<std::string>() : std::string();
    // A code that starts with no integer a long holds (1e300, an object)
    // reads 0.
    long number = jsonmodel::integerValueOf<long>(WNChatFields::member(answer, "code")).value_or(0);
    error = net::Error{domain.empty() ? kUnknownError : domain, number, {}};
    notifyFailure();
    return answer;
}
