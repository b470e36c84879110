#include "Classes/Chat/API/WNChatHistoryRequest.h"

#include "Classes/Chat/Model/WNChatHistory.h"
#include "platform/json/JsonModel.h"
#include "platform/net/ServiceHosts.h"

std::string WNChatHistoryRequest::baseUrl() const {
    return net::ServiceHosts::shared().get(net::ServiceHost::ChatHistory);
}

void WNChatHistoryRequest::setChatRoomId(const std::string& chatRoomId) {
    if (chatRoomId != chatRoomId_) history_.reset();
    chatRoomId_ = chatRoomId;
}

std::optional<WNRequest::Parameters> WNChatHistoryRequest::requestArgument() {
    requestParam()["roomId"] = chatRoomId_;
    requestParam()["version"] = "2.0";
    return requestParam();
}

nlohmann::json WNChatHistoryRequest::parseModel(const nlohmann::json& answer) {
    nlohmann::json data = WNRequest::parseModel(answer);
    auto code = answer.find("code");
    bool codeIs200 = code != answer.end() && (code->is_string() ? code->get<std::string>() : code->dump()) == "200";
    if (data.is_object() && codeIs200) {
        auto result = data.find("result");
        if (result != data.end()) {
            if (auto history = WNChatHistory::fromJSON(*result)) {
                if (auto status = jsonmodel::textAt(data, "status")) history->status = *status;
                history_ = history;
            }
        }
    }
    notifySuccess();
    return data;
}
