#include "NetworkService/API/WNLoginRequest.h"

#include <nlohmann/json.hpp>

#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "platform/log/Log.h"
#include "platform/net/ServiceHosts.h"

std::string WNLoginRequest::baseUrl() const { return net::ServiceHosts::shared().get(net::ServiceHost::User); }

nlohmann::json WNLoginRequest::parseModel(const nlohmann::json& answer) {
    nlohmann::json data = WNRequest::parseModel(answer);
    const nlohmann::json& record = data.is_object() && data.contains("user") ? data["user"] : data;
    auto& users = UserManager::sharedInstance();
    if (!users.updateUserInfo(record)) {
        // Signing in nobody while reporting success would tell the page that
        // a login worked which left it signed out.
        WN_LOG_ERROR_TEXT("login reply refused: its user record is not an object with a text id");
        errorModel().assign(1, net::Error{kInvalidUserMessage, 0, {}});
        notifyFailure();
        return data;
    }
    users.importToCurrentUser(data);
    const auto& user = users.userInfo();
    user->setValue("loginState", true);
    user->setValue("thirdLogin", isThirdLogin());
    users.saveUserInfo();
    notifySuccess();
    return data;
}
