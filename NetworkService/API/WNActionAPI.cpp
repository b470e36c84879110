#include "NetworkService/API/WNActionAPI.h"

#include <nlohmann/json.hpp>

nlohmann::json WNActionAPI::parseModel(const nlohmann::json& answer) {
    nlohmann::json data = WNRequest::parseModel(answer);
    if (data.is_array()) {
        responseModel().clear();
        // An element that is not an object still takes its place in the
        // list, as an event that knows nothing.
        for (const auto& element : data) responseModel().push_back(Action::fromJson(element).value_or(Action{}));
    }
    notifySuccess();
    return data;
}

std::vector<Action> WNActionAPI::actions() {
    std::vector<Action> list;
    for (const auto& row : responseModel())
        if (const auto* action = std::any_cast<Action>(&row)) list.push_back(*action);
    return list;
}
