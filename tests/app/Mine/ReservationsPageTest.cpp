#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/Helpers/TipTool.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Live/WNMatchDetailViewController.h"
#include "Classes/Mine/Collection/WNHeaderReusableView.h"
#include "Classes/Mine/Collection/WNOrderBaseCell.h"
#include "Classes/Mine/Collection/WNOrderCollectionViewController.h"
#include "NetworkService/API/WNMatchAPI.h"
#include "NetworkService/Helpers/NSDatePXCalendar.h"
#include "NetworkService/Model/Match.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/PersistentStore.h"
#include "platform/coredata/Stack.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/UserNotifications.h"
#include "platform/ui/Window.h"
#include "tests/app/EventRecorder.h"
#include "tests/app/Live/SupportTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr const char* kReservationRefreshPath = "/sms/ipad/v1/refresh/episodes/";

// A "yyyyMMddHHmmss" time this many seconds from now.
std::string reservationStartFromNow(double seconds) {
    return NSDatePXCalendar::pxc_dateStringWithFormat(foundation::Date::now().addingTimeInterval(seconds),
                                                      "yyyyMMddHHmmss");
}

// My reservations in a navigation controller on a window, against the demo
// service; the matches are reserved in the store before it is shown.
class ReservationsPageTest : public supporttest::DemoServiceTest {
protected:
    void SetUp() override {
        DemoServiceTest::SetUp();
        events = apptest::EventRecorder::install();
        edits = foundation::NotificationCenter::defaultCenter().addObserver(
            kEditOrderAndCollect, nullptr, [this](const foundation::Notification&) { ++editPosts; });
    }
    void TearDown() override {
        foundation::NotificationCenter::defaultCenter().removeObserver(edits);
        window.reset();
        navigation.reset();
        page.reset();
        ui::AlertView::resetForTesting();
        DemoServiceTest::TearDown();
    }
    std::shared_ptr<Match> reserve(int64_t id, int liveStatus, const std::string& matchTime,
                                   const std::string& matchId = {}) {
        auto record = supporttest::supportEpisode(id, liveStatus);
        record["matchTime"] = matchTime;
        record["matchId"] = matchId.empty() ? std::to_string(id) : matchId;
        auto match = livetest::importMatch(record);
        match->setIsSubscribe(true);
        return match;
    }
    void open() {
        ASSERT_EQ(livetest::context().saveToPersistentStoreAndWait(), std::nullopt);
        page = std::make_shared<WNOrderCollectionViewController>();
        navigation = std::make_shared<ui::NavigationController>(page);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    std::vector<int64_t> section(int index) { return livetest::programIds(page->listArray.at(index)); }
    // Scrolled into view first: only visible headers and cells exist.
    std::shared_ptr<WNHeaderReusableView> header(int index) {
        window->layoutIfNeeded();
        auto& grid = *page->myCollectionView;
        if (grid.numberOfItemsInSection(index) > 0) {
            grid.scrollToItemAtIndexPath({index, 0}, ui::CollectionViewScrollPosition::Bottom, false);
        } else {  // an empty section's header: the grid's end
            double end = grid.contentSize().height - grid.bounds().size.height;
            grid.setContentOffset({0, std::max(0.0, end)});
        }
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<WNHeaderReusableView>(page->myCollectionView->supplementaryViewForElementKind(
            ui::kCollectionElementKindSectionHeader, {index, 0}));
    }
    std::shared_ptr<WNOrderBaseCell> cell(int sectionIndex, int row) {
        window->layoutIfNeeded();
        page->myCollectionView->scrollToItemAtIndexPath({sectionIndex, row},
                                                        ui::CollectionViewScrollPosition::CenteredVertically, false);
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<WNOrderBaseCell>(
            page->myCollectionView->cellForItemAtIndexPath({sectionIndex, row}));
    }
    std::string tip() {
        auto hud = page->tipBase ? page->tipBase->HUD() : nullptr;
        return hud && hud->isShowing() ? hud->labelText() : "";
    }
    // The reminders scheduled for a match id.
    size_t remindersOf(const std::string& matchId) {
        size_t count = 0;
        for (const auto& reminder : ui::UserNotifications::shared().scheduledLocalNotifications())
            if (reminder.userInfo.count(WNUtitiesMethod::kLocalNotifyMatchID) &&
                reminder.userInfo.at(WNUtitiesMethod::kLocalNotifyMatchID) == matchId)
                ++count;
        return count;
    }
    void tap(const std::shared_ptr<ui::Button>& button) {
        button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<WNOrderCollectionViewController> page;
    std::shared_ptr<apptest::EventRecorder> events;
    size_t edits = 0;
    int editPosts = 0;
};

// 25 unfinished reservations: three status requests of 10, 10 and 5 ids in
// list order reach the service; the finished section stays empty and its
// delete button cannot be used.
TEST_F(ReservationsPageTest, TwentyFiveUnfinishedGoOutInGroupsOfTenInListOrder) {
    std::vector<std::string> listOrder;
    for (int i = 0; i < 25; ++i) {
        // Ids fall as the start times rise, so list order is not id order.
        int64_t id = 500 - i;
        reserve(id, Match::kNotStarted, reservationStartFromNow(3600 + 60 * i));
        listOrder.push_back(std::to_string(id));
    }
    open();
    ASSERT_TRUE(livetest::runUntil([&] { return loggedCount(kReservationRefreshPath) == 3; }));
    std::vector<std::string> sent;
    for (const auto& request : loggedRequestsTo(kReservationRefreshPath)) sent.push_back(request[1]["ids"]);
    auto joined = [&](size_t from, size_t to) {
        std::string ids;
        for (size_t i = from; i < to; ++i) ids += (ids.empty() ? "" : ",") + listOrder[i];
        return ids;
    };
    std::sort(sent.begin(), sent.end());
    std::vector<std::string> expected = {joined(0, 10), joined(10, 20), joined(20, 25)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(page->statusRequests().size(), 3u);

    EXPECT_EQ(page->titleArray,
              (WNOrderCollectionViewController::TitleArray{{"未结束", "（ 25 ）"}, {"已结束", "（ 0 ）"}}));
    auto finished = header(1);
    ASSERT_TRUE(finished);
    // Name and count fit their labels whole.
    constexpr double kUnbounded = std::numeric_limits<double>::infinity();
    for (const auto& label : {finished->nameLabel, finished->numberLabel})
        EXPECT_GE(label->frame().size.width,
                  WNUtitiesMethod::sizeForString(label->text(), label->font(), {kUnbounded, kUnbounded}).width)
            << label->text();
    EXPECT_FALSE(finished->editButton->isUserInteractionEnabled());
    EXPECT_EQ(finished->editButton->titleColorForState(ui::ControlState::Normal), ui::Color::hex("#cccccc"));
    page->editButtonClickWithIndex({1, 0});
    EXPECT_EQ(tip(), "已结束比赛暂无数据");
    EXPECT_FALSE(page->sectionTwoEdit);
}

// Live before a not-started match that starts earlier; equal start times by
// matchId as text; finished latest first; state 3 in neither section. A
// status answer that reports a match finished moves it when it arrives.
TEST_F(ReservationsPageTest, SectionsKeepTheirOrderAndFollowTheStatusAnswer) {
    reserve(1, Match::kNotStarted, "20261216190000");
    reserve(2, Match::kLive, "20261216200000");
    reserve(3, Match::kNotStarted, "20261216210000", "9");
    reserve(4, Match::kNotStarted, "20261216210000", "10");
    reserve(5, Match::kEnded, "20261215100000");
    reserve(6, Match::kEnded, "20261215180000");
    reserve(7, Match::kLiveAgain, "20261216180000");
    reserve(9203, Match::kNotStarted, "20261216220000");
    std::string command = "curl -sS --max-time 10 '" + service.baseUrl() + "/demo/episodes/state?id=9203&liveStatus=2'";
    ASSERT_EQ(testsupport::runCommand(command + " >/dev/null"), 0);
    open();
    EXPECT_EQ(section(0), (std::vector<int64_t>{2, 1, 4, 3, 9203}));
    EXPECT_EQ(section(1), (std::vector<int64_t>{6, 5}));

    ASSERT_TRUE(livetest::runUntil([&] { return section(1).size() == 3; }));
    EXPECT_EQ(section(0), (std::vector<int64_t>{2, 1, 4, 3}));
    EXPECT_EQ(section(1).front(), 9203);
    EXPECT_EQ(page->titleArray[1][1], "（ 3 ）");
}

// Deleting a reservation clears its reminders (another match's stay); the
// section's edit mode ends once it is empty. A failed save keeps the row,
// the reservation and its reminders, and says so, even when a status answer
// rebuilt the list while the flag was down.
TEST_F(ReservationsPageTest, DeletingARowCancelsItsRemindersAndAFailedSaveKeepsIt) {
    auto kept = reserve(11, Match::kNotStarted, reservationStartFromNow(7200));
    auto gone = reserve(12, Match::kNotStarted, reservationStartFromNow(7300));
    WNUtitiesMethod::addMatchLocalNotification(*kept);
    WNUtitiesMethod::addMatchLocalNotification(*gone);
    ASSERT_TRUE(livetest::runUntil([&] { return remindersOf("11") == 2 && remindersOf("12") == 2; }));
    open();
    ASSERT_EQ(section(0), (std::vector<int64_t>{11, 12}));

    tap(header(0)->editButton);
    EXPECT_TRUE(page->sectionOneEdit);
    EXPECT_EQ(header(0)->editButton->titleForState(ui::ControlState::Normal), "完成");
    EXPECT_FALSE(header(0)->emptyButton->isHidden());
    ASSERT_TRUE(cell(0, 1));
    EXPECT_FALSE(cell(0, 1)->cellButton->isHidden());

    coredata::Stack::shared().store().failNextSaveForTesting();
    tap(cell(0, 1)->cellButton);
    // A status answer lands while the save runs and the flag is down.
    page->requestCallbackSuccess(*page->statusRequests().at(0));
    EXPECT_EQ(section(0).size(), 1u);
    ASSERT_TRUE(livetest::runUntil([&] { return tip() == "删除预约比赛失败，请重试"; }));
    EXPECT_EQ(section(0).size(), 2u);
    EXPECT_TRUE(gone->isSubscribe());
    EXPECT_EQ(remindersOf("12"), 2u);
    EXPECT_EQ(editPosts, 0);

    // Each successful removal posts once; a status answer may empty the row
    // from the list before that, so the post is what tells it has finished.
    tap(cell(0, 1)->cellButton);
    ASSERT_TRUE(livetest::runUntil([&] { return editPosts == 1; }));
    EXPECT_EQ(section(0).size(), 1u);
    EXPECT_TRUE(livetest::runUntil([&] { return remindersOf("12") == 0; }));
    EXPECT_EQ(remindersOf("11"), 2u);
    EXPECT_EQ(livetest::sqlite("SELECT isSubscribe FROM Match WHERE programId = 12"), "0\n");
    EXPECT_TRUE(page->sectionOneEdit) << "the section still has a row";
    EXPECT_EQ(events->matching("app.unsubscription_metab"),
              std::vector<std::string>{"app.unsubscription_metab matchid=12"});

    tap(cell(0, 0)->cellButton);
    ASSERT_TRUE(livetest::runUntil([&] { return editPosts == 2; }));
    EXPECT_TRUE(section(0).empty());
    EXPECT_FALSE(page->sectionOneEdit);
    EXPECT_EQ(page->titleArray[0][1], "（ 0 ）");
    EXPECT_EQ(remindersOf("11"), 0u);
}

// The clear confirmation names the section; "保留" keeps it, "清空" empties
// it with its reminders; only clearing the unfinished section is reported.
TEST_F(ReservationsPageTest, ClearingASectionAsksFirstAndReportsOnlyTheUnfinished) {
    auto coming = reserve(21, Match::kNotStarted, reservationStartFromNow(7200));
    reserve(22, Match::kLive, reservationStartFromNow(-600));
    reserve(23, Match::kEnded, "20261214100000");
    WNUtitiesMethod::addMatchLocalNotification(*coming);
    ASSERT_TRUE(livetest::runUntil([&] { return remindersOf("21") == 2; }));
    open();

    tap(header(0)->editButton);
    tap(header(0)->emptyButton);
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "清空");
    EXPECT_EQ(alerts[0]->message(), "您确定清空未结束吗？");
    EXPECT_EQ(alerts[0]->buttonTitle(0), "清空");
    EXPECT_EQ(alerts[0]->buttonTitle(1), "保留");
    alerts[0]->clickButton(1);
    livetest::runUntil([] { return false; }, 0.2);
    EXPECT_EQ(section(0).size(), 2u);

    tap(header(0)->emptyButton);
    ui::AlertView::visibleAlerts().at(0)->clickButton(0);
    ASSERT_TRUE(livetest::runUntil([&] { return editPosts == 1; }));
    EXPECT_TRUE(section(0).empty());
    EXPECT_EQ(tip(), "未结束比赛已清空");
    EXPECT_FALSE(page->sectionOneEdit);
    EXPECT_TRUE(livetest::runUntil([&] { return remindersOf("21") == 0; }));
    EXPECT_EQ(events->matching("app.menu_live_change").size(), 1u);

    tap(header(1)->editButton);
    tap(header(1)->emptyButton);
    EXPECT_EQ(ui::AlertView::visibleAlerts().at(0)->message(), "您确定清空已结束吗？");
    ui::AlertView::visibleAlerts().at(0)->clickButton(0);
    ASSERT_TRUE(livetest::runUntil([&] { return editPosts == 2; }));
    EXPECT_TRUE(section(1).empty());
    EXPECT_EQ(tip(), "已结束比赛已清空");
    EXPECT_EQ(events->matching("app.menu_live_change").size(), 1u);
    EXPECT_EQ(livetest::sqlite("SELECT COUNT(*) FROM Match WHERE isSubscribe = 1"), "0\n");
}

// In edit mode a tap opens nothing in that section; the other section still
// opens its match on a page of its own titled "我的预约".
TEST_F(ReservationsPageTest, EditModeStopsOnlyItsOwnSectionFromOpening) {
    reserve(31, Match::kNotStarted, reservationStartFromNow(7200));
    reserve(32, Match::kEnded, "20261214100000");
    open();
    tap(header(0)->editButton);
    page->myCollectionView->tapItemAtIndexPath({0, 0});
    EXPECT_EQ(navigation->viewControllers().size(), 1u);

    page->myCollectionView->tapItemAtIndexPath({1, 0});
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    auto detail = std::dynamic_pointer_cast<WNMatchDetailViewController>(navigation->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->isSeparatePage);
    EXPECT_EQ(detail->title(), "我的预约");
}

}  // namespace
