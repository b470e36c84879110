#include "NetworkService/API/WNMatchPreviewAPI.h"

#include <nlohmann/json.hpp>

nlohmann::json WNProspectAPI::parseModel(const nlohmann::json& answer) {
    nlohmann::json data = WNRequest::parseModel(answer);
    responseModel().clear();
    if (data.is_object()) responseModel().push_back(data);
    notifySuccess();
    return data;
}
