#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "Classes/Helpers/Refresh/WNRefreshTableView.h"
#include "Classes/Live/WNHallFailedView.h"
#include "Classes/Live/WNHallMatchCell.h"
#include "Classes/Live/WNHallMatchViewController.h"
#include "Classes/Live/WNHallMatchViewControllerDelegate.h"
#include "Classes/Live/WNLiveManager.h"
#include "Classes/Live/WNMatchButton.h"
#include "NetworkService/API/WNMatchAPI.h"
#include "NetworkService/Helpers/NSDatePXCalendar.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/MenuItem.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/net/ServiceHosts.h"
#include "platform/ui/Window.h"
#include "tests/app/Live/LiveTestSupport.h"
#include "tests/apps/DemoServiceProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using foundation::Date;
using livetest::menu;

struct Choices : WNHallMatchViewControllerDelegate {
    std::vector<std::pair<int64_t, bool>> reported;  // programId (0 for none), manual
    void hallMatchPage(WNHallMatchViewController&, const std::shared_ptr<Match>& match, bool manual) override {
        reported.emplace_back(match ? match->programId() : 0, manual);
    }
};

class WNHallMatchViewControllerTest : public livetest::LiveStoreTest {
protected:
    void SetUp() override {
        LiveStoreTest::SetUp();
        ASSERT_TRUE(service.started());
        net::ServiceHosts::shared().setBase(service.baseUrl());
        all = menu(MenuItem::kTypeAll, 2);
    }
    void TearDown() override {
        window.reset();
        page.reset();
        net::ServiceHosts::shared().reload();
        LiveStoreTest::TearDown();
    }
    void open(Date day) {
        page = std::make_shared<WNHallMatchViewController>();
        page->delegate = choices;
        page->setCanRefresh(true);
        page->setMenuItem(all);
        page->setDate(day);
        page->loadLoacalData();
        window->setRootViewController(page);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    // The logged requests to a path, as parameter maps.
    std::vector<nlohmann::json> logged(const std::string& path) {
        std::vector<nlohmann::json> found;
        std::ifstream in(service.requestLog());
        for (std::string line; std::getline(in, line);) {
            auto request = nlohmann::json::parse(line);
            if (request["path"] == path) found.push_back(request["params"]);
        }
        return found;
    }
    WNHallMatchCell* cellOf(int64_t programId) {
        for (auto& cell : page->tableView()->visibleCells()) {
            auto* hall = dynamic_cast<WNHallMatchCell*>(cell.get());
            if (hall && hall->match() && hall->match()->programId() == programId) return hall;
        }
        return nullptr;
    }

    appstest::DemoServiceProcess service;
    std::shared_ptr<MenuItem> all;
    std::shared_ptr<Choices> choices = std::make_shared<Choices>();
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<WNHallMatchViewController> page;
    foundation::RunLoop& loop = foundation::RunLoop::main();
};

// Today's page asks for 100 rows, lists ended episodes first, focuses the
// first unfinished one by itself, and every minute asks for the state of the
// unfinished ones; a change on the service shows at the next poll.
TEST_F(WNHallMatchViewControllerTest, TodayPagePollsItsUnfinishedEpisodesEveryMinute) {
    open(Date::now());
    ASSERT_TRUE(livetest::runUntil([&] { return page->matchList().size() == 4; }));
    EXPECT_EQ(livetest::programIds(page->matchList()), (std::vector<int64_t>{9201, 9202, 9203, 9204}));
    EXPECT_EQ(logged("/sms/ipad/v1/episodes/").at(0)["count"], "100");
    // Nothing stored yet when it appeared: "no match" first, then the first unfinished one.
    EXPECT_EQ(choices->reported, (std::vector<std::pair<int64_t, bool>>{{0, false}, {9202, false}}));
    EXPECT_EQ(WNLiveManager::sharedInstance().match, page->selectedMatch());

    std::string command =
        "curl -sS --max-time 10 '" + service.baseUrl() + "/demo/episodes/state?id=9203&liveStatus=1&scores=1,0'";
    ASSERT_EQ(testsupport::runCommand(command + " >/dev/null"), 0);
    loop.advance(59);
    EXPECT_TRUE(logged("/sms/ipad/v1/refresh/episodes/").empty());
    loop.advance(1);
    ASSERT_TRUE(livetest::runUntil([&] { return page->matchList().at(2)->liveStatus() == 1; }));
    EXPECT_EQ(logged("/sms/ipad/v1/refresh/episodes/").at(0)["ids"], "9202,9203,9204");
    window->layoutIfNeeded();
    ASSERT_TRUE(cellOf(9203));
    EXPECT_EQ(cellOf(9203)->playButton()->titleForState(ui::ControlState::Normal), "直播");
    EXPECT_FALSE(cellOf(9203)->livingLabel()->isHidden());

    // The button of a coming episode does not move the focus; that of a live one does, by hand.
    cellOf(9204)->playButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    cellOf(9203)->playButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(choices->reported, (std::vector<std::pair<int64_t, bool>>{{0, false}, {9202, false}, {9203, true}}));
    EXPECT_EQ(cellOf(9203)->matchView()->layer().borderWidth(), 2);
    EXPECT_EQ(cellOf(9202)->matchView()->layer().borderWidth(), 0.5);
}

// A page that goes off screen stops polling, and so does one that is
// released while its timer runs.
TEST_F(WNHallMatchViewControllerTest, PollingStopsWhenThePageGoesAway) {
    open(Date::now());
    ASSERT_TRUE(livetest::runUntil([&] { return page->matchList().size() == 4; }));
    std::weak_ptr<foundation::Timer> timer = page->pollingTimer();
    ASSERT_TRUE(timer.lock() && timer.lock()->isValid());
    window->setRootViewController(nullptr);
    EXPECT_TRUE(!timer.lock() || !timer.lock()->isValid());

    window->setRootViewController(page);
    timer = page->pollingTimer();
    ASSERT_TRUE(timer.lock() && timer.lock()->isValid());
    std::shared_ptr<foundation::Timer> kept = timer.lock();
    page.reset();
    window.reset();
    EXPECT_FALSE(kept->isValid());
    loop.advance(180);
    loop.poll();
    EXPECT_TRUE(logged("/sms/ipad/v1/refresh/episodes/").empty());
}

// Another day: no timer, 20 rows a page in answer order, nothing focused.
TEST_F(WNHallMatchViewControllerTest, AnotherDayListsTheAnswerWithoutPolling) {
    open(NSDatePXCalendar::pxc_dateByAddingDays(Date::now(), 1));
    ASSERT_TRUE(livetest::runUntil([&] { return page->matchList().size() == 1; }));
    EXPECT_EQ(page->matchList()[0]->programId(), 9301);
    EXPECT_FALSE(page->pollingTimer());
    EXPECT_TRUE(choices->reported.empty());
    page->startFootRefreshToDo(*page->tableView());
    ASSERT_TRUE(livetest::runUntil([&] { return logged("/sms/ipad/v1/episodes/").size() == 2; }));
    EXPECT_EQ(logged("/sms/ipad/v1/episodes/")[0]["count"], "20");
    EXPECT_EQ(logged("/sms/ipad/v1/episodes/")[1]["page"], "2");
}

// When a fling comes to rest the footer steps aside for a moment and comes
// back; an empty day's footer, hidden after the first answer, stays hidden.
TEST_F(WNHallMatchViewControllerTest, FooterStepsAsideWhenScrollingStops) {
    open(NSDatePXCalendar::pxc_dateByAddingDays(Date::now(), 1));
    ASSERT_TRUE(livetest::runUntil([&] { return page->matchList().size() == 1; }));
    const auto& footer = page->tableView()->footer();
    ASSERT_TRUE(footer);
    ASSERT_TRUE(livetest::runUntil([&] { return !footer->isHidden(); }));
    foundation::RunLoop& loop = foundation::RunLoop::main();
    page->scrollViewDidEndDecelerating(*page->tableView());
    EXPECT_TRUE(footer->isHidden());
    loop.advance(WNHallMatchViewController::kFooterBlinkDuration);
    EXPECT_TRUE(livetest::runUntil([&] { return !footer->isHidden(); }));

    all->setValue("resourceType", 0);
    all->setValue("resourceId", 4243);
    open(NSDatePXCalendar::pxc_dateByAddingDays(Date::now(), 1));
    ASSERT_TRUE(livetest::runUntil([&] { return page->matchAPI()->task && page->matchAPI()->task->isFinished(); }));
    const auto& emptyFooter = page->tableView()->footer();
    EXPECT_TRUE(emptyFooter->isHidden());
    page->scrollViewDidEndDecelerating(*page->tableView());
    loop.advance(WNHallMatchViewController::kFooterBlinkDuration);
    loop.poll();
    EXPECT_TRUE(emptyFooter->isHidden());
}

// A day without episodes shows its placeholder and reports that there is no match.
TEST_F(WNHallMatchViewControllerTest, EmptyTodayShowsThePlaceholder) {
    all->setValue("resourceType", 0);
    all->setValue("resourceId", 4242);
    open(Date::now());
    ASSERT_TRUE(livetest::runUntil([&] { return !logged("/sms/ipad/v1/episodes/").empty(); }));
    ASSERT_TRUE(livetest::runUntil([&] { return choices->reported.size() == 2; }));
    EXPECT_TRUE(page->failedView() && page->failedView()->superview());
    EXPECT_EQ(choices->reported, (std::vector<std::pair<int64_t, bool>>{{0, false}, {0, false}}));
}

// The status refresh asks for the first twenty unfinished episodes only.
TEST_F(WNHallMatchViewControllerTest, StatusRefreshAsksForAtMostTwenty) {
    std::string day = NSDatePXCalendar::pxc_dateStringWithFormat(Date::now(), "yyyyMMdd");
    for (int i = 0; i < 27; ++i) {
        char time[5];
        std::snprintf(time, sizeof time, "%02d%02d", 8 + i / 4, (i % 4) * 15);
        livetest::importMatch(livetest::episode(100 + i, day, time, i < 2 ? 2 : 0));
    }
    page = std::make_shared<WNHallMatchViewController>();
    page->setMenuItem(all);
    page->setDate(Date::now());
    page->loadLoacalData();
    ASSERT_EQ(page->matchList().size(), 27u);
    page->refreshMatchStatus();
    std::string expected;
    for (int i = 2; i < 22; ++i) expected += (expected.empty() ? "" : ",") + std::to_string(100 + i);
    EXPECT_EQ(page->pollingAPI()->requestParam()["ids"].asString(), expected);
}

}  // namespace
