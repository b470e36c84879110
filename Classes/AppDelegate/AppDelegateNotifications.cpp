// How the application delegate routes pushes, reminders and their actions
// to pages, and what it tells the push service client.
#include "Classes/Album/WNAlbumDisplayerController.h"
#include "Classes/AppDelegate/AppDelegate.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Live/WNMatchDetailViewController.h"
#include "Classes/Mine/Controller/Login/WNLoginWebViewController.h"
#include "Classes/News/WNNewsDetailViewController.h"
#include "Classes/Root/WNTabBarController.h"
#include "Classes/Topic/WNTopicDetailViewController.h"
#include "NetworkService/Helpers/WNLogSecrets.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/json/JsonModel.h"
#include "platform/log/Log.h"
#include "platform/sdk/PushClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UserNotifications.h"

namespace {

constexpr const char* kBackTitle = "返回";
// Match ids up to this value are short ids that the match page knows with "005" appended.
constexpr long long kLastShortMatchId = 99999;

std::optional<std::string> valueOf(const AppDelegate::UserInfo& info, const std::string& key) {
    auto found = info.find(key);
    if (found == info.end()) return std::nullopt;
    return found->second;
}

std::string textOf(const AppDelegate::UserInfo& info, const std::string& key) {
    return valueOf(info, key).value_or("");
}

// The push's own payload: the JSON object inside "payloadMsg" when it parses,
// else the user info itself. Numbers are kept as their decimal text; a list,
// an object, a flag or null counts as a missing key.
AppDelegate::UserInfo payloadOf(const AppDelegate::UserInfo& userInfo) {
    auto message = valueOf(userInfo, "payloadMsg");
    if (!message) return userInfo;
    nlohmann::json parsed = nlohmann::json::parse(*message, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return userInfo;
    AppDelegate::UserInfo payload;
    for (auto& [key, value] : parsed.items())
        if (auto text = jsonmodel::textOf(value)) payload[key] = *text;
    return payload;
}

// The integer a text starts with; 0 when it starts with none or with one
// past int64.
long long integerValue(const std::string& text) {
    return foundation::leadingIntegerFromText<long long>(text).value_or(0);
}

void post(const char* name) { foundation::NotificationCenter::defaultCenter().post(name, nullptr); }

}  // namespace

// ---- system callbacks

void AppDelegate::applicationDidReceiveRemoteNotification(const UserInfo& userInfo,
                                                          const std::function<void()>& completionHandler) {
    ui::UserNotifications::shared().setApplicationIconBadgeNumber(0);
    handleLaunchWithRemoteNotification(userInfo);
    reassignLocalNotifications();
    if (completionHandler) completionHandler();
}

void AppDelegate::applicationDidReceiveRemoteNotification(const UserInfo&) {
    ui::UserNotifications::shared().setApplicationIconBadgeNumber(0);
}

void AppDelegate::applicationDidReceiveLocalNotification(const ui::LocalNotification& notification) {
    ui::UserNotifications::shared().setApplicationIconBadgeNumber(0);
    handleLaunchWithLocalNotification(notification);
    reassignLocalNotifications();
}

void AppDelegate::reassignLocalNotifications() {
    auto& notifications = ui::UserNotifications::shared();
    notifications.setScheduledLocalNotifications(notifications.scheduledLocalNotifications());
}

void AppDelegate::didRegisterUserNotificationSettings() {
    ui::UserNotifications::shared().registerForRemoteNotifications();
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const std::string& description) {
    size_t first = description.find_first_not_of("<>");
    size_t last = description.find_last_not_of("<>");
    std::string token = first == std::string::npos ? std::string() : description.substr(first, last - first + 1);
    if (!token.empty()) {
        auto& group = foundation::UserDefaults::appGroup();
        group.setString(token, kDeviceTokenKey);
        group.synchronize();
    }
    std::string compact;
    for (char c : token)
        if (c != ' ') compact += c;
    sdk::PushClient::shared().registerDeviceToken(compact);
}

void AppDelegate::didFailToRegisterForRemoteNotifications() { sdk::PushClient::shared().registerDeviceToken(""); }

void AppDelegate::performFetchWithCompletionHandler(const std::function<void()>& completionHandler) {
    sdk::PushClient::shared().resume();
    if (completionHandler) completionHandler();
}

void AppDelegate::pushClientDidRegister(const std::string& clientId) {
    if (clientId.empty()) return;
    auto& group = foundation::UserDefaults::appGroup();
    group.setString(clientId, kPushClientIdKey);
    group.synchronize();
}

void AppDelegate::pushClientDidReceivePayload(const std::string&, const std::string& taskId,
                                              const std::string& messageId, bool, const std::string&) {
    // Acknowledged only: the message itself opens nothing.
    sdk::PushClient::shared().sendFeedbackMessage(kPushReceivedAction, taskId, messageId);
}

// ---- routing

void AppDelegate::handleLaunchWithRemoteNotification(const UserInfo& userInfo) {
    UserInfo payload = payloadOf(userInfo);
    if (!bIsActive_) {
        post(kAPPDidReceiveNotification);
        std::string type = textOf(payload, "type");
        int kind = type.empty() ? 1 : static_cast<int>(integerValue(type));
        openPushPage(kind, payload);
        post(kMediaPlayerViewControllerAddtionView);
    }
    WNAnalyticsService::appPushOpen(textOf(payload, "pushid"));
}

void AppDelegate::openPushPage(int kind, const UserInfo& payload) {
    // Per kind: the payload key of the id (also the id counted as got) and the page it opens.
    struct Route {
        int kind;
        const char* idKey;
        void (AppDelegate::*open)(const std::string&);
    };
    static const Route kRoutes[] = {
        {2, "newsId", &AppDelegate::loadNewsDetail},
        {4, "topicId", &AppDelegate::specialTopicDetailViewController},
        {5, "url", &AppDelegate::loadWebViewController},
        {6, "richtextId", &AppDelegate::loadNewsDetail},
        {7, "photosId", &AppDelegate::loadAlbumViewController},
    };
    if (kind == 1) {
        playMatch(valueOf(payload, "matchId"));
        WNAnalyticsService::appPushGot(textOf(payload, "matchId"));
        return;
    }
    // 3 and 8 (its "feedId" is read and unused) open nothing, nor does an unknown kind.
    for (const Route& route : kRoutes) {
        if (route.kind != kind) continue;
        (this->*route.open)(textOf(payload, route.idKey));
        WNAnalyticsService::appPushGot(textOf(payload, route.idKey));
    }
}

void AppDelegate::handleLaunchWithLocalNotification(const ui::LocalNotification& notification) {
    ui::UserNotifications::shared().cancelLocalNotification(notification);
    if (bIsActive_ || notification.userInfo.empty()) return;
    post(kAPPDidReceiveNotification);
    playMatch(valueOf(notification.userInfo, WNUtitiesMethod::kLocalNotifyMatchID));
    post(kMediaPlayerViewControllerAddtionView);
}

void AppDelegate::handleActionWithIdentifier(const std::string& identifier, const UserInfo& userInfo,
                                             const std::function<void()>& completionHandler) {
    if (completionHandler) completionHandler();
    if (textOf(userInfo, WNUtitiesMethod::kLocalNotifyTypeKey) != WNUtitiesMethod::kLocalNotifyType) return;
    auto matchId = valueOf(userInfo, WNUtitiesMethod::kLocalNotifyMatchID);
    if (identifier == kLaterRemindAction) {
        std::string time = textOf(userInfo, WNUtitiesMethod::kLocalNotifyMatchTime);
        auto start = WNUtitiesMethod::dateFromString(time, "yyyyMMddHHmmss");
        constexpr double kLaterLead = 300;
        if (start && start->timeIntervalSince(foundation::Date::now()) > kLaterLead)
            WNUtitiesMethod::addMatchLocalNotification(
                matchId.value_or(""), time, textOf(userInfo, WNUtitiesMethod::kLocalNotifyMatchName), kLaterLead);
    } else if (identifier == kPlayAction) {
        playMatch(matchId);
    }
}

// ---- pages

std::optional<std::string> AppDelegate::matchIdWithSuffix(const std::optional<std::string>& matchId) {
    if (!matchId) return std::nullopt;
    if (integerValue(*matchId) <= kLastShortMatchId) return *matchId + "005";
    return matchId;
}

void AppDelegate::pushPage(const std::shared_ptr<ui::ViewController>& page) {
    auto top = firstViewController();
    if (!top || !top->navigationController()) return;
    top->navigationController()->pushViewController(page, true);
}

void AppDelegate::playMatch(const std::optional<std::string>& matchId) {
    auto page = std::make_shared<WNMatchDetailViewController>();
    page->matchId = matchIdWithSuffix(matchId);
    page->isSeparatePage = true;
    page->setTitle(kBackTitle);
    pushPage(page);
}

void AppDelegate::loadNewsDetail(const std::string& newsId) {
    if (!WNNewsDetailViewController::isNumericNewsId(newsId)) {
        // The id goes into the detail request's path: only a number names an article.
        logging::Log::logText(
            logging::kFlagWarning, 0, __FILE__, __func__, __LINE__,
            "news page not opened: the pushed id is not a number (" + WNLogSecrets::maskedText(newsId) + ")");
        return;
    }
    auto page = std::make_shared<WNNewsDetailViewController>(newsId);
    page->setTitle(kBackTitle);
    pushPage(page);
}

void AppDelegate::specialTopicDetailViewController(const std::string& topicId) {
    auto page = std::make_shared<WNTopicDetailViewController>(topicId);
    page->setTitle(kBackTitle);
    pushPage(page);
}

void AppDelegate::loadWebViewController(const std::string& url) {
    if (!WNLoginWebViewController::isOpenableAddress(url)) {
        logging::Log::logText(
            logging::kFlagWarning, 0, __FILE__, __func__, __LINE__,
            "push address not opened: only http and https addresses open (" + WNLogSecrets::maskedText(url) + ")");
        WNAlertMethod::sharedAlertManager().postProgressHudWithMessage(
            WNLoginWebViewController::kRefusedAddressMessage);
        return;
    }
    auto page = std::make_shared<WNLoginWebViewController>();
    page->setUrlString(url);
    page->setMyTittle(kBackTitle);
    pushPage(page);
}

void AppDelegate::loadAlbumViewController(const std::string& albumId) {
    auto page = std::make_shared<WNAlbumDisplayerController>();
    page->setAlbumId(albumId);
    pushPage(page);
}
