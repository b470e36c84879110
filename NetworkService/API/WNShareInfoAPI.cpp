#include "NetworkService/API/WNShareInfoAPI.h"

#include <nlohmann/json.hpp>

std::optional<WNRequest::Parameters> WNShareInfoAPI::requestArgument() {
    requestParam()["caller"] = "1014";
    requestParam()["id"] = shareId.value_or("");
    requestParam()["type"] = std::to_string(shareType);
    return requestParam();
}

nlohmann::json WNShareInfoAPI::parseModel(const nlohmann::json& answer) {
    nlohmann::json data = WNRequest::parseModel(answer);
    responseModel().clear();
    if (data.is_array()) {
        for (const auto& row : data) responseModel().push_back(row);
    } else if (data.is_object()) {
        responseModel().push_back(data);
    }
    notifySuccess();
    return data;
}
