#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Classes/Live/WNLiveManager.h"
#include "NetworkService/API/WNMatchAPI.h"
#include "NetworkService/Helpers/NSDatePXCalendar.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/MenuItem.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/log/Log.h"
#include "platform/net/ServiceHosts.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/Live/MatchPageTestSupport.h"
#include "tests/app/Menu/MenuTestSupport.h"
#include "tests/apps/DemoServiceProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using livetest::menu;
using nlohmann::json;

std::vector<int64_t> programIds(WNMatchAPI& request) { return livetest::programIds(request.matches()); }

class WNMatchAPITest : public livetest::DemoServiceStoreTest {
protected:
    std::shared_ptr<WNMatchAPI> api(unsigned kind) {
        auto request = WNRequest::createRequestWithDelegate<WNMatchAPI>(recorder);
        request->requestType = kind;
        return request;
    }
    void run(WNMatchAPI& request) {
        int before = recorder->calls();
        request.refresh();
        ASSERT_TRUE(livetest::runUntil([&] { return recorder->calls() > before; }));
    }
    json loggedRequests() { return livetest::loggedRequests(service); }

    std::shared_ptr<livetest::Recorder> recorder = std::make_shared<livetest::Recorder>();
};

// The three kinds as the service receives them.
TEST_F(WNMatchAPITest, EachKindAsksForItsPathWithItsParameters) {
    auto mine = menu(MenuItem::kTypeMine, 1);
    mine->setValue("isFavorated", false);
    for (int64_t id : {30, 100, 4}) menu(0, id);
    auto hot = menu(MenuItem::kTypeHot, 3);
    hot->setValue("isFavorated", false);
    foundation::Date day = livetest::localDate(2016, 2, 15);

    auto list = api(WNMatchAPI::kDayList);
    list->setMenuItem(mine);
    list->setDate(day);
    list->setCount(20);
    run(*list);
    list->setChannelIds("77");
    list->setMenuItem(hot);
    run(*list);
    auto detail = api(WNMatchAPI::kDetail);
    run(*detail);
    detail->setID("9202");
    run(*detail);
    auto refresh = api(WNMatchAPI::kStatusRefresh);
    refresh->setMatchIds({"9201", "9203"});
    run(*refresh);

    json expected = json::array({
        {"/sms/ipad/v1/episodes/",
         {{"caller", "1014"},
          {"cids", "100,30,4"},
          {"liveType", "4"},
          {"startDate", "20160215"},
          {"count", "20"},
          {"page", "1"}}},
        {"/sms/ipad/v1/episodes/",
         {{"caller", "1014"}, {"liveType", "3"}, {"startDate", "20160215"}, {"count", "20"}, {"page", "1"}}},
        // One episode has no pages, also when refreshed.
        {"/sms/ipad/v1/episodes/", {{"caller", "1014"}}},
        {"/sms/ipad/v1/episodes/9202", {{"caller", "1014"}}},
        {"/sms/ipad/v1/refresh/episodes/", {{"caller", "1014"}, {"ids", "9201,9203"}, {"page", "1"}}},
    });
    ASSERT_TRUE(livetest::runUntil([&] {
        std::string log = testsupport::readFile(service.requestLog());
        return static_cast<size_t>(std::count(log.begin(), log.end(), '\n')) >= expected.size();
    }));
    EXPECT_EQ(loggedRequests(), expected);
    EXPECT_EQ(recorder->failures, 1);  // the detail without an id answers the day list's error
}

// A day's list in answer order, withdrawn episodes left out of the answer and
// removed from the store with the teams no other episode names, also one that
// an earlier answer had brought; the detail and the refresh of an episode
// update the same row.
TEST_F(WNMatchAPITest, DayListLeavesOutWithdrawnEpisodesAndTheStoreDropsThem) {
    auto today = foundation::Date::now();
    std::string day = NSDatePXCalendar::pxc_dateStringWithFormat(today, "yyyyMMdd");
    livetest::importMatch(livetest::episode(9205, day, "2100", 0));
    livetest::context().importObject(Match::kEntityName, {{"id", 42}, {"deleted", 1}});
    EXPECT_EQ(livetest::sqlite("SELECT COUNT(*) FROM Match"), "2\n");

    auto list = api(WNMatchAPI::kDayList);
    list->setMenuItem(menu(MenuItem::kTypeAll, 2));
    list->setDate(today);
    run(*list);
    ASSERT_EQ(recorder->successes, 1);
    EXPECT_EQ(programIds(*list), (std::vector<int64_t>{9201, 9202, 9203, 9204}));
    EXPECT_EQ(livetest::sqlite("SELECT programId FROM Match ORDER BY programId"), "9201\n9202\n9203\n9204\n");
    EXPECT_EQ(livetest::sqlite("SELECT teamName FROM Team ORDER BY teamId"),
              "曼联\n利物浦\n皇马\n巴萨\n凯尔特人\n热火\n主队\n客队\n");

    auto listed = list->matches()[1];
    auto detail = api(WNMatchAPI::kDetail);
    detail->setID("9202");
    run(*detail);
    ASSERT_EQ(detail->matches().size(), 1u);
    EXPECT_EQ(detail->matches()[0], listed);
    EXPECT_EQ(listed->liveInfos().size(), 1u);
}

// A withdrawn row that a page still holds (here the live tab's current
// match) stays until an answer comes when nobody holds it.
TEST_F(WNMatchAPITest, AWithdrawnRowIsRemovedOnlyOnceNobodyHoldsIt) {
    auto today = foundation::Date::now();
    std::string day = NSDatePXCalendar::pxc_dateStringWithFormat(today, "yyyyMMdd");
    WNLiveManager::sharedInstance().match = livetest::importMatch(livetest::episode(9205, day, "2100", 0));
    auto list = api(WNMatchAPI::kDayList);
    list->setMenuItem(menu(MenuItem::kTypeAll, 2));
    list->setDate(today);
    run(*list);
    EXPECT_EQ(programIds(*list), (std::vector<int64_t>{9201, 9202, 9203, 9204}));
    auto& held = WNLiveManager::sharedInstance().match;
    EXPECT_FALSE(held->isDeleted());
    EXPECT_EQ(held->matchTime(), day + "210000");
    EXPECT_EQ(livetest::sqlite("SELECT deleted FROM Match WHERE programId = 9205"), "1\n");

    held.reset();
    run(*list);
    EXPECT_EQ(livetest::sqlite("SELECT COUNT(*) FROM Match WHERE programId = 9205"), "0\n");
}

// A valid envelope whose data is neither a list nor an object is a failure
// and imports nothing.
TEST_F(WNMatchAPITest, DataThatIsNotAContainerIsAFailure) {
    menutest::ScriptedHost host;
    host.answer(
        {{200, "application/json", R"({"code":200,"data":"text","timestamp":1})"},
         {200, "application/json", R"({"code":200,"data":[{"id":5},{"id":0},{"id":6,"deleted":1}],"timestamp":1})"}});
    auto refresh = api(WNMatchAPI::kStatusRefresh);
    run(*refresh);
    EXPECT_EQ(recorder->failures, 1);
    run(*refresh);
    EXPECT_EQ(recorder->successes, 1);
    EXPECT_EQ(programIds(*refresh), std::vector<int64_t>{5});
    EXPECT_EQ(livetest::sqlite("SELECT programId FROM Match"), "5\n");
}

// A save the store refuses is logged under the label of the request's kind.
TEST_F(WNMatchAPITest, AFailedSaveIsLoggedUnderItsKindsLabel) {
    auto logger = std::make_shared<apptest::CapturingLogger>();
    logging::Log::addLogger(logger);
    auto list = api(WNMatchAPI::kDayList);
    list->setMenuItem(menu(MenuItem::kTypeAll, 2));
    list->setDate(foundation::Date::now());
    auto detail = api(WNMatchAPI::kDetail);
    detail->setID("9202");
    auto refresh = api(WNMatchAPI::kStatusRefresh);
    refresh->setMatchIds({"9201"});
    const std::vector<std::pair<WNMatchAPI*, std::string>> cases = {
        {list.get(), "保存某天的赛事信息"}, {detail.get(), "保存比赛详情"}, {refresh.get(), "保存赛事状态"}};
    apptest::FullStore full;
    int64_t unsaved = 1;
    for (const auto& [request, label] : cases) {
        // Something to save, whatever the answer changes.
        livetest::importMatch(livetest::episode(unsaved++, "20261216", "2000", 0));
        run(*request);
        EXPECT_TRUE(livetest::runUntil([&] { return logger->contains(label + " error.code:"); })) << label;
    }
    logging::Log::removeLogger(logger);
}

}  // namespace
