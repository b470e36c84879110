#include "NetworkService/API/WNUserInfoAPI.h"

#include <nlohmann/json.hpp>

#include "NetworkService/Model/UserManager.h"
#include "platform/net/ServiceHosts.h"
#include "platform/net/UrlCoding.h"

std::string WNUserInfoAPI::baseUrl() const {
    return net::ServiceHosts::shared().get(net::ServiceHost::UserInformation);
}

// The id is one path segment: escaped, it can neither leave the path nor add a query.
std::string WNUserInfoAPI::requestUrl() const { return "/user/v1/users/" + net::UrlCoding::percentEscape(uId); }

nlohmann::json WNUserInfoAPI::parseModel(const nlohmann::json& answer) {
    nlohmann::json data = WNRequest::parseModel(answer);
    if (data.is_object() && data.contains("isIdentify"))
        UserManager::sharedInstance().importToCurrentUser({{"isIdentify", data["isIdentify"]}});
    notifySuccess();
    return data;
}
