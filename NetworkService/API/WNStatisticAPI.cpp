#include "NetworkService/API/WNStatisticAPI.h"

#include <nlohmann/json.hpp>

nlohmann::json WNStatisticAPI::parseModel(const nlohmann::json& answer) {
    nlohmann::json data = WNRequest::parseModel(answer);
    responseModel().clear();
    if (data.is_array())
        for (const auto& record : data)
            if (record.is_object()) responseModel().push_back(record);
    notifySuccess();
    return data;
}
