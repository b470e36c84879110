#include "Classes/Comment/WNReplyDataManager.h"

#include "Classes/Helpers/Extensions/NSStringRemoveEmoji.h"
#include "Classes/Helpers/WNServiceKeys.h"
#include "NetworkService/API/WNCommentAPI.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/UserDefaults.h"

WNReplyDataManager& WNReplyDataManager::instance() {
    static WNReplyDataManager manager;
    return manager;
}

void WNReplyDataManager::setLaunchTime() {
    foundation::DateFormatter formatter("yyyy-MM-dd HH:mm:ss.sss", foundation::TimeZone::forSecondsFromGMT(8 * 3600));
    auto text = formatter.string(foundation::Date::now());
    if (!text.empty()) foundation::UserDefaults::standard().setString(text, kLaunchTimeKey);
}

void WNReplyDataManager::soravinStart() {
    WNCommentAPI::registerApp(WNServiceKeys::value(WNServiceKeys::kCommentAppId),
                              WNServiceKeys::value(WNServiceKeys::kCommentAppKey), "", "");
    WNCommentAPI::setAllowSelfLogin(true);
    WNCommentAPI::setAllowRate(false);
    auto& session = instance();
    const auto& user = UserManager::sharedInstance().userInfo();
    if (!user || !user->loginState()) return session.logout();
    // An own account needs its single-sign-on token and a bound phone; an
    // external account is signed in as it is.
    if (!user->boolValue("thirdLogin")) {
        auto token = user->thirdToken();
        if (!token || token->empty() || !user->boolValue("isIdentify")) return session.logout();
    }
    session.loginSSOWithUserID(user->userId().value_or(""), user->text("nickName").value_or(""),
                               user->text("avatar").value_or(""), "", [](bool succeeded) {
                                   if (!succeeded) instance().logout();
                               });
}

void WNReplyDataManager::loginSSOWithUserID(const std::string& userId, const std::string& userName,
                                            const std::string& imgUrl, const std::string& profileUrl,
                                            std::function<void(bool)> success) {
    if (userId.empty() || userName.empty()) return;
    WNCommentAPI::loginSSO(userId, NSStringRemoveEmoji::stringByReplacingEmoji(userName), profileUrl, imgUrl,
                           [success = std::move(success)](int status, const std::string&) {
                               if (status == 0) instance().isLoginSSO_ = true;
                               if (success) success(status == 0);
                           });
}

void WNReplyDataManager::logout() {
    WNCommentAPI::logout();
    isLoginSSO_ = false;
}
