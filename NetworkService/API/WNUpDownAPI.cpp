#include "NetworkService/API/WNUpDownAPI.h"

#include <nlohmann/json.hpp>

#include "NetworkService/Model/UpDown.h"
#include "platform/net/ServiceHosts.h"

std::string WNUpDownAPI::baseUrl() const { return net::ServiceHosts::shared().get(net::ServiceHost::User); }

std::optional<WNRequest::Parameters> WNUpDownAPI::requestArgument() {
    requestParam()["matchId"] = matchId;
    requestParam()["type"] = "1";
    requestParam()["caller"] = "1014";
    return requestParam();
}

nlohmann::json WNUpDownAPI::parseModel(const nlohmann::json& answer) {
    nlohmann::json data = WNRequest::parseModel(answer);
    responseModel().clear();
    if (data.is_object())
        if (auto counts = UpDown::fromJson(data)) responseModel().push_back(*counts);
    notifySuccess();
    return data;
}
