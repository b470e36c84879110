#include "NetworkService/API/WNUpDownAPI.h"

#include <nlohmann/json.hpp>

#include "NetworkService/Model/UpDown.h"
#include "NetworkService/Model/UserManager.h"
#include "platform/net/ServiceHosts.h"

std::string WNUpDownAPI::baseUrl() const { return net::ServiceHosts::shared().get(net::ServiceHost::User); }

std::optional<WNRequest::Parameters> WNUpDownAPI::requestArgument() {
    Parameters& arguments = requestParam();
    arguments["matchId"] = matchId;
    // The service reads the counters under type 1 too; the kind of request
    // shows only in the vote's own parameters.
    arguments["type"] = "1";
    arguments["caller"] = "1014";
    if (type == kTypeVote) {
        arguments["teamId"] = teamId;
        arguments["updown"] = updown;
        arguments["_method"] = "POST";
        if (auto uid = UserManager::sharedInstance().signedInUserId())
            arguments["uid"] = *uid;
        else
            arguments.erase("uid");
    }
    return arguments;
}

nlohmann::json WNUpDownAPI::parseModel(const nlohmann::json& answer) {
    nlohmann::json data = WNRequest::parseModel(answer);
    std::optional<UpDown> model = data.is_object() ? UpDown::fromJson(data) : std::nullopt;
    responseModel().clear();
    if (model) responseModel().emplace_back(std::move(*model));
    notifySuccess();
    return data;
}

std::shared_ptr<UpDown> WNUpDownAPI::upDown() {
    if (responseModel().empty()) return nullptr;
    const auto* model = std::any_cast<UpDown>(&responseModel().front());
    return model ? std::make_shared<UpDown>(*model) : nullptr;
}
