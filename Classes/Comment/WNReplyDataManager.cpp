#include "Classes/Comment/WNReplyDataManager.h"

#include "Classes/Helpers/WNServiceKeys.h"
#include "NetworkService/Model/UserManager.h"
#include "NetworkService/Model/UserInfo.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/sdk/CommentClient.h"

void WNReplyDataManager::setLaunchTime() {
    foundation::DateFormatter formatter("yyyy-MM-dd HH:mm:ss.sss", foundation::TimeZone::forSecondsFromGMT(8 * 3600));
    foundation::UserDefaults::standard().setString(formatter.string(foundation::Date::now()), kLaunchTimeKey);
}

void WNReplyDataManager::startCommentService() {
    auto& client = sdk::CommentClient::shared();
    client.registerApp(WNServiceKeys::value(WNServiceKeys::kCommentAppId),
                       WNServiceKeys::value(WNServiceKeys::kCommentAppKey), "", "");
    client.setSelfLoginAllowed(true);
    client.setRatingEnabled(false);
    auto user = UserManager::sharedInstance().userInfo();
    if (user && user->userId()) {
        client.ssoLogin({*user->userId(), user->text("nickName").value_or(""), user->text("avatar").value_or("")});
    } else {
        client.logout();
    }
}
