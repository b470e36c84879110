#include <gtest/gtest.h>

#include <mutex>

#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Live/WNDateInfo.h"
#include "Classes/Live/WNHallMatchViewController.h"
#include "Classes/Live/WNLiveHallController.h"
#include "Classes/Live/WNLiveManager.h"
#include "NetworkService/API/WNHallMatchAPI.h"
#include "NetworkService/API/WNMatchAPI.h"
#include "NetworkService/Helpers/NSDatePXCalendar.h"
#include "NetworkService/Model/MenuItem.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/Reachability.h"
#include "platform/net/ServiceHosts.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/Window.h"
#include "tests/app/Live/LiveTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"

namespace {

using foundation::Date;
using livetest::localDate;
using nettest::LoopbackHttpServer;

// A month's counts: one episode on each of the given days.
LoopbackHttpServer::Reply month(int days, std::vector<int> withEpisodes) {
    std::string counts;
    for (int day = 1; day <= days; ++day) {
        bool has = std::find(withEpisodes.begin(), withEpisodes.end(), day) != withEpisodes.end();
        counts += std::string(counts.empty() ? "" : ",") + (has ? "1" : "0");
    }
    return {200, "application/json", R"({"code":200,"data":{"counts":[)" + counts + R"(]},"timestamp":1})"};
}

// The static data host: month counts from a script (the last repeats),
// empty day lists for the day pages.
class MonthHost {
public:
    MonthHost() {
        server_ = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& request) {
            if (request.target.rfind("/sms/ipad/v1/day/episodes/count", 0) != 0)
                return LoopbackHttpServer::Reply{200, "application/json", R"({"code":200,"data":{"entries":[]}})"};
            std::lock_guard lock(mutex_);
            size_t index = std::min(served_++, replies_.size() - 1);
            return replies_[index];
        });
        net::ServiceHosts::shared().setBase("http://127.0.0.1:" + std::to_string(server_->port()));
    }
    ~MonthHost() {
        server_.reset();
        net::ServiceHosts::shared().reload();
    }
    void answer(std::vector<LoopbackHttpServer::Reply> replies) {
        std::lock_guard lock(mutex_);
        replies_ = std::move(replies);
    }
    const LoopbackHttpServer& server() const { return *server_; }
    std::vector<LoopbackHttpServer::Request> requests() const {
        std::vector<LoopbackHttpServer::Request> months;
        for (auto& request : server_->requests())
            if (request.target.rfind("/sms/ipad/v1/day/episodes/count", 0) == 0) months.push_back(request);
        return months;
    }

private:
    std::mutex mutex_;
    std::vector<LoopbackHttpServer::Reply> replies_;
    size_t served_ = 0;
    std::unique_ptr<LoopbackHttpServer> server_;
};

class WNLiveHallControllerTest : public livetest::LiveStoreTest {
protected:
    void SetUp() override {
        LiveStoreTest::SetUp();
        year = foundation::Calendar().components(Date::now()).year + 1;
    }
    void TearDown() override {
        net::Reachability::setSimulatedStatus(std::nullopt);
        window.reset();
        hall.reset();
        LiveStoreTest::TearDown();
    }
    void open() {
        hall = std::make_shared<WNLiveHallController>();
        hall->setMenuItem(livetest::menu(MenuItem::kTypeAll, 2));
        window->setRootViewController(hall);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    std::vector<std::string> tabs() const {
        std::vector<std::string> titles;
        for (auto& day : hall->dateList())
            titles.push_back(NSDatePXCalendar::pxc_dateStringWithFormat(day->date, "MM.dd"));
        return titles;
    }
    std::vector<std::string> askedMonths() const {
        std::vector<std::string> months;
        for (auto& request : host.requests()) {
            auto at = request.target.find("startDate=");
            months.push_back(at == std::string::npos ? "?" : request.target.substr(at + 10, 6));
        }
        return months;
    }

    // The application's broadcast that the network changed to a status.
    void networkBecomes(net::NetworkStatus status) {
        net::Reachability::setSimulatedStatus(status);
        auto monitor = net::Reachability::reachabilityForInternetConnection();
        foundation::NotificationCenter::defaultCenter().post(kWNNetWorkChangedNotification, monitor.get());
    }
    std::string shownMessage() const {
        for (auto& view : window->subviews())
            if (auto hud = std::dynamic_pointer_cast<ui::ProgressHud>(view); hud && hud->isShowing())
                return hud->labelText();
        return "";
    }
    size_t dayListRequests() const {
        size_t count = 0;
        for (auto& request : host.server().requests()) count += request.target.rfind("/sms/ipad/v1/episodes/", 0) == 0;
        return count;
    }

    int64_t year = 0;
    MonthHost host;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<WNLiveHallController> hall;
};

// Today between two match days: three tabs, today's page shown, no other month asked.
TEST_F(WNLiveHallControllerTest, TodayBetweenMatchDaysAsksNoOtherMonth) {
    livetest::moveNowTo(localDate(year, 6, 10, 9, 0));
    host.answer({month(30, {3, 20})});
    open();
    ASSERT_TRUE(livetest::runUntil([&] { return hall->dateList().size() == 3; }));
    EXPECT_EQ(tabs(), (std::vector<std::string>{"06.03", "06.10", "06.20"}));
    EXPECT_EQ(hall->dateList()[1]->title, WNDateInfo::titleWithDate(localDate(year, 6, 10, 0, 0)));
    EXPECT_EQ(hall->currentPage(), 1u);
    auto page = std::dynamic_pointer_cast<WNHallMatchViewController>(hall->currentViewController());
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isTodayPage());
    EXPECT_FALSE(hall->preMatchAPI()->task);
    EXPECT_FALSE(hall->nextMatchAPI()->task);
}

// Today the last match day: later months are asked one after the other until
// one has episodes, whose days are appended.
TEST_F(WNLiveHallControllerTest, TodayAtTheEndAsksLaterMonthsUntilOneHasEpisodes) {
    livetest::moveNowTo(localDate(year, 6, 25, 9, 0));
    host.answer({month(30, {5, 25}), month(31, {}), month(31, {}), month(30, {2, 9})});
    open();
    ASSERT_TRUE(livetest::runUntil([&] { return hall->dateList().size() == 4; }));
    EXPECT_EQ(tabs(), (std::vector<std::string>{"06.05", "06.25", "09.02", "09.09"}));
    EXPECT_EQ(askedMonths(), (std::vector<std::string>{std::to_string(year) + "06", std::to_string(year) + "07",
                                                       std::to_string(year) + "08", std::to_string(year) + "09"}));
    EXPECT_FALSE(hall->preMatchAPI()->task);
}

// Today the only match day asks both ways; six months without episodes end
// each search.
TEST_F(WNLiveHallControllerTest, EachSearchEndsAfterSixEmptyMonths) {
    livetest::moveNowTo(localDate(year, 6, 25, 9, 0));
    host.answer({month(30, {25}), month(28, {})});
    open();
    auto searchEnded = [](const std::shared_ptr<WNHallMatchAPI>& request) {
        return request->task && request->task->isFinished() && request->requestCount == 5;
    };
    ASSERT_TRUE(
        livetest::runUntil([&] { return searchEnded(hall->preMatchAPI()) && searchEnded(hall->nextMatchAPI()); }));
    auto months = askedMonths();
    ASSERT_EQ(months.size(), 13u);
    std::sort(months.begin(), months.end());
    std::vector<std::string> expected{std::to_string(year - 1) + "12"};
    for (int m = 1; m <= 12; ++m) expected.push_back(std::to_string(year) + (m < 10 ? "0" : "") + std::to_string(m));
    EXPECT_EQ(months, expected);
    EXPECT_EQ(tabs(), std::vector<std::string>{"06.25"});
}

// The tabs of today's month are kept for the menu: opening it again shows
// them without asking. A month picked in the calendar shows only its match
// days and is not kept.
TEST_F(WNLiveHallControllerTest, TodaysTabsAreKeptForTheMenuButAPickedMonthIsNot) {
    livetest::moveNowTo(localDate(year, 6, 10, 9, 0));
    host.answer({month(30, {3, 20})});
    open();
    ASSERT_TRUE(livetest::runUntil([&] { return hall->dateList().size() == 3; }));
    auto menu = hall->menuItem();
    window->setRootViewController(nullptr);

    hall = std::make_shared<WNLiveHallController>();
    hall->setMenuItem(menu);
    window->setRootViewController(hall);
    EXPECT_EQ(tabs(), (std::vector<std::string>{"06.03", "06.10", "06.20"}));
    EXPECT_FALSE(hall->matchAPI()->task);
    EXPECT_EQ(host.requests().size(), 1u);

    std::vector<int64_t> may(31, 0);
    may[6] = 2;
    may[9] = 1;
    hall->updateMatchInfo(HallInfo(localDate(year, 5, 10), may));
    EXPECT_EQ(tabs(), (std::vector<std::string>{"05.07", "05.10"}));
    EXPECT_EQ(hall->currentPage(), 1u);
    window->setRootViewController(nullptr);
    EXPECT_EQ(WNLiveManager::sharedInstance().dateInfoWithMenu(*menu)->size(), 3u);
}

// A failed month request tells the user the network is poor and leaves the
// day bar empty; a lost network asks nothing, a regained one asks the month
// again and the days appear.
TEST_F(WNLiveHallControllerTest, FailedMonthIsAskedAgainWhenTheNetworkReturns) {
    livetest::moveNowTo(localDate(year, 6, 10, 9, 0));
    host.answer({{500, "text/plain", "down"}, month(30, {3, 20})});
    open();
    ASSERT_TRUE(livetest::runUntil([&] { return !shownMessage().empty(); }));
    EXPECT_EQ(shownMessage(), WNAlertMethod::kNetworkNotReachableMessage);
    EXPECT_EQ(shownMessage(), "网络似乎不给力，请检查网络设置");
    EXPECT_TRUE(hall->dateList().empty());
    ASSERT_EQ(host.requests().size(), 1u);

    networkBecomes(net::NetworkStatus::NotReachable);
    livetest::runUntil([] { return false; }, 0.2);
    EXPECT_EQ(host.requests().size(), 1u);

    networkBecomes(net::NetworkStatus::ReachableViaWiFi);
    ASSERT_TRUE(livetest::runUntil([&] { return hall->dateList().size() == 3; }));
    EXPECT_EQ(host.requests().size(), 2u);
    EXPECT_EQ(tabs(), (std::vector<std::string>{"06.03", "06.10", "06.20"}));
}

// With days shown, a regained network makes the page on screen ask its day
// list again; the day bar is not asked for.
TEST_F(WNLiveHallControllerTest, RegainedNetworkRefreshesThePageOnScreen) {
    livetest::moveNowTo(localDate(year, 6, 10, 9, 0));
    host.answer({month(30, {3, 20})});
    open();
    ASSERT_TRUE(livetest::runUntil([&] { return hall->dateList().size() == 3 && dayListRequests() > 0; }));
    auto page = std::dynamic_pointer_cast<WNHallMatchViewController>(hall->currentViewController());
    ASSERT_TRUE(page);
    ASSERT_TRUE(livetest::runUntil([&] { return page->matchAPI()->task && page->matchAPI()->task->isFinished(); }));
    size_t asked = dayListRequests();

    networkBecomes(net::NetworkStatus::ReachableViaWiFi);
    ASSERT_TRUE(livetest::runUntil([&] { return dayListRequests() > asked; }));
    EXPECT_EQ(host.requests().size(), 1u);
    EXPECT_EQ(tabs(), (std::vector<std::string>{"06.03", "06.10", "06.20"}));
}

}  // namespace
