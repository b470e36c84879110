#include <gtest/gtest.h>

#include "Classes/Album/WNAlbumDisplayerController.h"
#include "Classes/AppDelegate/AppDelegate.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Live/WNMatchDetailViewController.h"
#include "Classes/Mine/Controller/Login/WNLoginWebViewController.h"
#include "Classes/News/WNNewsDetailViewController.h"
#include "Classes/Root/WNTabBarController.h"
#include "Classes/Topic/WNTopicDetailViewController.h"
#include "NetworkService/Helpers/NSDatePXCalendar.h"
#include "NetworkService/Model/Match.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/log/Log.h"
#include "platform/sdk/PushClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/UserNotifications.h"
#include "platform/ui/Window.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/ConfigServer.h"
#include "tests/app/EventRecorder.h"
#include "tests/app/Live/LiveTestSupport.h"

namespace {

using UserInfo = AppDelegate::UserInfo;
using foundation::Date;

// The page a route opened, in a few words.
std::string describePage(const std::shared_ptr<ui::ViewController>& page) {
    if (auto match = std::dynamic_pointer_cast<WNMatchDetailViewController>(page))
        return "match " + match->matchId.value_or("<none>") + (match->isSeparatePage ? " alone" : "");
    if (auto news = std::dynamic_pointer_cast<WNNewsDetailViewController>(page)) return "news " + news->newsId();
    if (auto topic = std::dynamic_pointer_cast<WNTopicDetailViewController>(page)) return "topic " + topic->topicId;
    // The web page names itself on its back button.
    if (auto web = std::dynamic_pointer_cast<WNLoginWebViewController>(page))
        return "web " + web->urlString() + " (" + web->myTittle() + ")";
    if (auto album = std::dynamic_pointer_cast<WNAlbumDisplayerController>(page)) return "album " + album->albumId();
    return "other";
}

class NotificationRoutingTest : public livetest::LiveStoreTest {
protected:
    void SetUp() override {
        LiveStoreTest::SetUp();
        delegate = std::make_shared<AppDelegate>();
        delegate->didFinishLaunchingWithOptions({});
        ui::Application::shared().setDelegate(delegate);
        events = apptest::EventRecorder::install();
        logger = std::make_shared<apptest::CapturingLogger>();
        logging::Log::addLogger(logger);
        for (const char* name : {kAPPDidReceiveNotification, kMediaPlayerViewControllerAddtionView})
            foundation::NotificationCenter::defaultCenter().addObserver(
                this, name, nullptr, [this, name](const foundation::Notification&) { posted.push_back(name); });
    }
    void TearDown() override {
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
        ui::Application::shared().setDelegate({});
        delegate.reset();
        LiveStoreTest::TearDown();
    }
    ui::NavigationController& firstTab() {
        auto navigation =
            std::dynamic_pointer_cast<ui::NavigationController>(delegate->tabbarController()->selectedViewController());
        return *navigation;
    }
    // The pages opened since the tab showed only its root, and their titles.
    std::vector<std::string> openedPages() {
        std::vector<std::string> pages;
        auto& stack = firstTab().viewControllers();
        for (size_t i = 1; i < stack.size(); ++i) pages.push_back(describePage(stack[i]) + " | " + stack[i]->title());
        return pages;
    }
    void backToRoot() {
        firstTab().popToRootViewController(false);
        foundation::RunLoop::main().advance(1);
        events->events.clear();
        posted.clear();
    }

    apptest::ConfigServer server{apptest::ConfigServer::configuration("1.0.0", "1")};
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<apptest::EventRecorder> events;
    std::shared_ptr<apptest::CapturingLogger> logger;
    std::vector<std::string> posted;
};

// Tapped from the background, each kind of push opens its page with the
// title "返回" and counts the arrival with the kind's id; the open is counted
// with "pushid" for every push. Only web addresses open a web page.
TEST_F(NotificationRoutingTest, PushKindsOpenTheirPagesFromTheBackground) {
    struct Case {
        UserInfo push;
        std::vector<std::string> pages, events;
    };
    const std::vector<Case> cases = {
        {{{"type", "2"}, {"newsId", "8"}, {"pushid", "p1"}},
         {"news 8 | 返回"},
         {"app.push_got id=8", "app.push_open id=p1"}},
        // Only a number names an article: any other id opens nothing.
        {{{"type", "2"}, {"newsId", "../n8"}, {"pushid", "p4"}}, {}, {"app.push_got id=../n8", "app.push_open id=p4"}},
        {{{"matchId", "123"}, {"pushid", "p2"}},
         {"match 123005 alone | 返回"},
         {"app.push_got id=123", "app.push_open id=p2"}},
        {{{"type", ""}, {"matchId", "100000"}},
         {"match 100000 alone | 返回"},
         {"app.push_got id=100000", "app.push_open id="}},
        {{{"type", "4"}, {"topicId", "t4"}}, {"topic t4 | 返回"}, {"app.push_got id=t4", "app.push_open id="}},
        {{{"type", "5"}, {"url", "https://news.example/a?b=1"}, {"title", "标题"}},
         {"web https://news.example/a?b=1 (返回) | "},
         {"app.push_got id=https://news.example/a?b=1", "app.push_open id="}},
        {{{"type", "5"}, {"url", "javascript:alert(1)"}},
         {},
         {"app.push_got id=javascript:alert(1)", "app.push_open id="}},
        {{{"type", "5"}, {"url", "file:///etc/passwd"}},
         {},
         {"app.push_got id=file:///etc/passwd", "app.push_open id="}},
        {{{"type", "6"}, {"richtextId", "6"}}, {"news 6 | 返回"}, {"app.push_got id=6", "app.push_open id="}},
        {{{"type", "7"}, {"photosId", "a7"}}, {"album a7 | "}, {"app.push_got id=a7", "app.push_open id="}},
        {{{"type", "3"}, {"pushid", "p3"}}, {}, {"app.push_open id=p3"}},
        {{{"type", "8"}, {"feedId", "f8"}}, {}, {"app.push_open id="}},
        {{{"type", "12"}}, {}, {"app.push_open id="}},
        {{{"payloadMsg", R"({"type":"2","newsId":"9","pushid":77})"}, {"type", "3"}},
         {"news 9 | 返回"},
         {"app.push_got id=9", "app.push_open id=77"}},
        {{{"payloadMsg", "{not json"}, {"type", "4"}, {"topicId", "t5"}},
         {"topic t5 | 返回"},
         {"app.push_got id=t5", "app.push_open id="}},
    };
    for (const Case& c : cases) {
        backToRoot();
        bool completed = false;
        delegate->applicationDidReceiveRemoteNotification(c.push, [&] { completed = true; });
        SCOPED_TRACE(c.push.begin()->second);
        EXPECT_TRUE(completed);
        EXPECT_EQ(openedPages(), c.pages);
        EXPECT_EQ(events->matching("app.push"), c.events);
        EXPECT_EQ(posted,
                  (std::vector<std::string>{kAPPDidReceiveNotification, kMediaPlayerViewControllerAddtionView}));
        // A web push whose address is no web page is refused with a tip.
        bool refused = c.push.count("url") && c.pages.empty();
        bool tipShown = false;
        for (auto& view : delegate->window()->subviews())
            if (auto hud = std::dynamic_pointer_cast<ui::ProgressHud>(view); hud && hud->isShowing())
                tipShown = tipShown || hud->labelText() == WNLoginWebViewController::kRefusedAddressMessage;
        EXPECT_EQ(tipShown, refused);
        foundation::RunLoop::main().advance(2);
    }
    EXPECT_TRUE(logger->contains("javascript:alert(1)"));
    EXPECT_TRUE(logger->contains("file:///etc/passwd"));
}

// In the foreground a push opens nothing and posts nothing; only its open is counted.
TEST_F(NotificationRoutingTest, ForegroundPushCountsOnlyTheOpen) {
    ui::Application::shared().becomeActive();
    ASSERT_TRUE(delegate->bIsActive());
    backToRoot();
    delegate->applicationDidReceiveRemoteNotification({{"type", "2"}, {"newsId", "n8"}, {"pushid", "p1"}}, nullptr);
    EXPECT_TRUE(openedPages().empty());
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(events->matching("app.push"), std::vector<std::string>{"app.push_open id=p1"});
}

TEST_F(NotificationRoutingTest, ShortMatchIdsGetTheSuffix) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
        {"123", "123005"}, {"99999", "99999005"}, {"100000", "100000"}, {"", "005"}, {std::nullopt, std::nullopt}};
    for (const auto& [id, expected] : cases) EXPECT_EQ(AppDelegate::matchIdWithSuffix(id), expected);
}

// A reservation two hours ahead: the early reminder fires on the run loop's
// clock 1 h 50 min later and, tapped from the background, opens its match
// once and leaves the list; cancelling the reservation removes the other.
TEST_F(NotificationRoutingTest, ReservedMatchRemindsTwiceAndOpensItsPage) {
    auto start = Date::now().addingTimeInterval(2 * 3600);
    std::string startText = NSDatePXCalendar::pxc_dateStringWithFormat(start, "yyyyMMddHHmmss");
    start = *WNUtitiesMethod::dateFromString(startText, "yyyyMMddHHmmss");
    std::string laterText =
        NSDatePXCalendar::pxc_dateStringWithFormat(start.addingTimeInterval(3600), "yyyyMMddHHmmss");
    auto match = livetest::importMatch({{"id", 77}, {"matchName", "皇马VS巴萨"}, {"matchTime", startText}});
    auto other = livetest::importMatch({{"id", 78}, {"matchName", "别的比赛"}, {"matchTime", laterText}});
    WNUtitiesMethod::addMatchLocalNotification(*match);
    WNUtitiesMethod::addMatchLocalNotification(*other);
    auto& center = ui::UserNotifications::shared();
    auto reminders = center.scheduledLocalNotifications();
    ASSERT_EQ(reminders.size(), 4u);
    EXPECT_EQ(reminders[0].alertBody, "您预约的皇马VS巴萨将于10分钟之后开始，千万不要错过！");
    EXPECT_EQ(reminders[0].fireDate, start.addingTimeInterval(-600));
    EXPECT_EQ(reminders[0].category, "kUINotificationForSubscribeMatch");
    EXPECT_EQ(reminders[1].alertBody, "您预约的皇马VS巴萨已经开始，精彩不容错过！");
    EXPECT_EQ(reminders[1].fireDate, start);
    EXPECT_EQ(reminders[1].category, "");
    EXPECT_EQ(reminders[1].userInfo, (UserInfo{{"kLocalNotifyMatchID", "77"},
                                               {"kLocalNotifyMatchTime", startText},
                                               {"kLocalNotifyMatchName", "皇马VS巴萨"},
                                               {"notifyType", "LocalNotifyType"}}));

    backToRoot();
    double untilEarly = start.addingTimeInterval(-600).timeIntervalSince(Date::now());
    foundation::RunLoop::main().advance(untilEarly - 0.5);
    EXPECT_EQ(center.scheduledLocalNotifications().size(), 4u) << "half a second early nothing fires";
    foundation::RunLoop::main().advance(0.5);
    EXPECT_EQ(openedPages(), std::vector<std::string>{"match 77005 alone | 返回"});
    EXPECT_EQ(center.scheduledLocalNotifications().size(), 3u);

    WNUtitiesMethod::cancelMatchLocalNotification(*match);
    reminders = center.scheduledLocalNotifications();
    ASSERT_EQ(reminders.size(), 2u);
    EXPECT_EQ(reminders[0].userInfo["kLocalNotifyMatchID"], "78");
    EXPECT_EQ(reminders[1].userInfo["kLocalNotifyMatchID"], "78");

    // While active a reminder is removed and opens nothing.
    ui::Application::shared().becomeActive();
    backToRoot();
    foundation::RunLoop::main().advance(3600);
    EXPECT_EQ(center.scheduledLocalNotifications().size(), 1u);
    EXPECT_EQ(openedPages(), std::vector<std::string>{});
}

// Reminder texts: the lead in whole minutes, the start itself, and the name
// that stands in for a missing one.
TEST_F(NotificationRoutingTest, ReminderTextsAndNames) {
    auto& center = ui::UserNotifications::shared();
    std::string start =
        NSDatePXCalendar::pxc_dateStringWithFormat(Date::now().addingTimeInterval(3600), "yyyyMMddHHmmss");
    WNUtitiesMethod::addMatchLocalNotification("5", start, "英超", 90);
    WNUtitiesMethod::addMatchLocalNotification("5", start, "英超", 0);
    auto match = livetest::importMatch({{"id", 6}, {"matchTime", start}, {"type", 0}});
    auto programme = livetest::importMatch({{"id", 7}, {"matchTime", start}, {"type", 1}});
    WNUtitiesMethod::addMatchLocalNotification(*match);
    WNUtitiesMethod::addMatchLocalNotification(*programme);
    std::vector<std::string> texts;
    for (auto& reminder : center.scheduledLocalNotifications()) texts.push_back(reminder.alertBody);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "您预约的英超将于1分钟之后开始，千万不要错过！", "您预约的英超已经开始，精彩不容错过！",
                         "您预约的比赛将于10分钟之后开始，千万不要错过！", "您预约的比赛已经开始，精彩不容错过！",
                         "您预约的节目将于10分钟之后开始，千万不要错过！", "您预约的节目已经开始，精彩不容错过！"}));
}

// The reminder's actions: later reminds five minutes before the start when
// that is still ahead; play opens the match; other notifications are left alone.
TEST_F(NotificationRoutingTest, ReminderActions) {
    auto& center = ui::UserNotifications::shared();
    auto reminderInfo = [](double secondsAhead) {
        std::string start =
            NSDatePXCalendar::pxc_dateStringWithFormat(Date::now().addingTimeInterval(secondsAhead), "yyyyMMddHHmmss");
        return UserInfo{{"notifyType", "LocalNotifyType"},
                        {"kLocalNotifyMatchID", "42"},
                        {"kLocalNotifyMatchTime", start},
                        {"kLocalNotifyMatchName", "决赛"}};
    };
    int completions = 0;
    auto done = [&] { ++completions; };
    delegate->handleActionWithIdentifier("laterRemindAction", reminderInfo(4 * 60), done);
    EXPECT_TRUE(center.scheduledLocalNotifications().empty());
    auto later = reminderInfo(10 * 60);
    delegate->handleActionWithIdentifier("laterRemindAction", later, done);
    auto reminders = center.scheduledLocalNotifications();
    ASSERT_EQ(reminders.size(), 1u);
    EXPECT_EQ(reminders[0].alertBody, "您预约的决赛将于5分钟之后开始，千万不要错过！");
    EXPECT_EQ(
        reminders[0].fireDate,
        WNUtitiesMethod::dateFromString(later["kLocalNotifyMatchTime"], "yyyyMMddHHmmss")->addingTimeInterval(-300));

    backToRoot();
    auto foreign = later;
    foreign["notifyType"] = "Other";
    delegate->handleActionWithIdentifier("playAction", foreign, done);
    EXPECT_TRUE(openedPages().empty());
    delegate->handleActionWithIdentifier("playAction", later, done);
    EXPECT_EQ(openedPages(), std::vector<std::string>{"match 42005 alone | 返回"});
    EXPECT_EQ(completions, 4);
}

// The device token and the push client: the token is kept in the app group
// as the system writes it and registered without blanks; a client id is
// kept; a transparent message is acknowledged and opens nothing.
TEST_F(NotificationRoutingTest, DeviceTokenClientIdAndMessageFeedback) {
    auto& push = sdk::PushClient::shared();
    auto& group = foundation::UserDefaults::appGroup();
    delegate->didRegisterForRemoteNotificationsWithDeviceToken("<0a1b2c3d 4e5f6a7b>");
    EXPECT_EQ(group.stringForKey("deviceTokenStr"), "0a1b2c3d 4e5f6a7b");
    EXPECT_EQ(push.deviceToken(), "0a1b2c3d4e5f6a7b");
    delegate->didFailToRegisterForRemoteNotifications();
    EXPECT_EQ(push.deviceToken(), "");

    foundation::RunLoop::main().advance(0.1);
    EXPECT_EQ(group.stringForKey(AppDelegate::kPushClientIdKey), push.clientId());
    EXPECT_FALSE(push.clientId().empty());

    backToRoot();
    push.deliverPayload(R"({"type":"2","newsId":"n1"})", "task-1", "msg-1");
    foundation::RunLoop::main().advance(0.1);
    EXPECT_EQ(push.feedbacks(), (std::vector<sdk::PushClient::Feedback>{{90001, "task-1", "msg-1"}}));
    EXPECT_TRUE(openedPages().empty());
}

// Launched by a tapped reminder, the application opens its match over the first tab.
TEST_F(NotificationRoutingTest, LaunchByReminderOpensTheMatch) {
    auto launched = std::make_shared<AppDelegate>();
    WNLaunchOptions options;
    options.localNotification = UserInfo{{"notifyType", "LocalNotifyType"}, {"kLocalNotifyMatchID", "9"}};
    launched->didFinishLaunchingWithOptions(options);
    EXPECT_EQ(launched->startupType(), 1);
    auto navigation =
        std::dynamic_pointer_cast<ui::NavigationController>(launched->tabbarController()->selectedViewController());
    ASSERT_TRUE(navigation);
    EXPECT_EQ(describePage(navigation->topViewController()), "match 9005 alone");
}

}  // namespace
