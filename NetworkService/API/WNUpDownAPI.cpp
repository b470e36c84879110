#include "NetworkService/API/WNUpDownAPI.h"

#include <nlohmann/json.hpp>

#include "NetworkService/Model/UpDown.h"
#include "platform/net/ServiceHosts.h"

std::string WNUpDownAPI::baseUrl() const { return net::ServiceHosts::shared().get(net::ServiceHost::User); }

std::optional<WNRequest::Parameters> WNUpDownAPI::requestArgument() {
    requestParam()["matchId"] = matchId;
    // The service reads the counters under type 1 too.
    requestParam()["type"] = "1";
    requestParam()["caller"] = "1014";
    return requestParam();
}

nlohmann::json WNUpDownAPI::parseModel(const nlohmann::json& answer) {
    nlohmann::json data = WNRequest::parseModel(answer);
    std::optional<UpDown> model = data.is_object() ? UpDown::fromJson(data) : std::nullopt;
    responseModel().clear();
    if (model) responseModel().emplace_back(std::make_shared<UpDown>(std::move(*model)));
    notifySuccess();
    return data;
}

std::shared_ptr<UpDown> WNUpDownAPI::upDown() {
    if (responseModel().empty()) return nullptr;
    const auto* model = std::any_cast<std::shared_ptr<UpDown>>(&responseModel().front());
    return model ? *model : nullptr;
}
