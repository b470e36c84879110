#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "NetworkService/API/WNHallMatchAPI.h"
#include "NetworkService/Model/MenuItem.h"
#include "platform/foundation/Calendar.h"
#include "tests/app/Live/LiveTestSupport.h"
#include "tests/app/Menu/MenuTestSupport.h"

namespace {

using livetest::localDate;
using livetest::menu;

std::string parameter(WNHallMatchAPI& request, const std::string& name) {
    auto arguments = request.requestArgument();
    auto it = arguments->find(name);
    return it == arguments->end() ? "<absent>" : it->second.asString();
}

class WNHallMatchAPITest : public livetest::LiveStoreTest {
protected:
    std::shared_ptr<WNHallMatchAPI> api() { return WNRequest::createRequestWithDelegate<WNHallMatchAPI>(recorder); }
    void run(WNHallMatchAPI& request) {
        int before = recorder->calls();
        request.start();
        ASSERT_TRUE(livetest::runUntil([&] { return recorder->calls() > before; }));
    }
    std::shared_ptr<livetest::Recorder> recorder = std::make_shared<livetest::Recorder>();
};

// The month and menu parameters; the request always carries episodeType 2.
TEST_F(WNHallMatchAPITest, MonthAndMenuParameters) {
    struct Case {
        int resourceType;
        std::optional<int64_t> resourceId;
        std::string gameType, liveType, cids;
    };
    // "我的直播" is itself followed: its fixed id is still no competition id.
    auto mine = menu(MenuItem::kTypeMine, 1);
    for (int64_t id : {3, 12, 7}) menu(0, id);
    const std::vector<Case> cases = {
        {MenuItem::kTypeHot, 3, "0", "3", "<absent>"},
        {MenuItem::kTypeAll, 2, "0", "2", "<absent>"},
        {MenuItem::kTypeMine, 1, "0", "4", "12,3,7"},
        {0, 4, "4", "2", "4"},
        {0, 1201, "1201", "2", "1201"},
        {0, std::nullopt, "0", "2", ""},
    };
    for (const Case& c : cases) {
        auto entry = c.resourceType == MenuItem::kTypeMine ? mine : menu(c.resourceType, 0);
        if (entry != mine) {
            entry->setValue("isFavorated", false);
            if (c.resourceId)
                entry->setValue("resourceId", *c.resourceId);
            else
                entry->setValue("resourceId", nullptr);
        }
        auto request = api();
        request->setEpisodeType(5);
        request->setMenuItem(entry);
        request->setDate(localDate(2016, 2, 15));
        SCOPED_TRACE(std::to_string(c.resourceType));
        EXPECT_EQ(parameter(*request, "gameType"), c.gameType);
        EXPECT_EQ(parameter(*request, "liveType"), c.liveType);
        EXPECT_EQ(parameter(*request, "cids"), c.cids);
        EXPECT_EQ(parameter(*request, "startDate"), "20160201");
        EXPECT_EQ(parameter(*request, "span"), "29");
        EXPECT_EQ(parameter(*request, "episodeType"), "2");
        EXPECT_EQ(parameter(*request, "caller"), "1014");
        EXPECT_EQ(request->requestUrl(), "/sms/ipad/v1/day/episodes/count");
    }
}

// Days with episodes, and today in the current month; counts given as text
// count as numbers; "items" around the counts changes nothing.
TEST_F(WNHallMatchAPITest, ValidDaysFromTheCounts) {
    int64_t year = foundation::Calendar().components(foundation::Date::now()).year + 1;
    livetest::moveNowTo(localDate(year, 3, 3, 9, 0));
    menutest::ScriptedHost host;
    auto body = [](const std::string& data) {
        return nettest::LoopbackHttpServer::Reply{200, "application/json",
                                                  R"({"code":200,"data":)" + data + R"(,"timestamp":1})"};
    };
    struct Case {
        foundation::Date month;
        std::string data;
        std::vector<int64_t> validDays, counts;
    };
    const std::vector<Case> cases = {
        {localDate(year, 3, 20), R"({"counts":[0,2,0,0]})", {2, 3}, {0, 2, 0, 0}},
        {localDate(year, 3, 20), R"({"items":{"counts":[0,"2",0,0]}})", {2, 3}, {0, 2, 0, 0}},
        {localDate(year, 4, 3), R"({"counts":[0,2,0,0]})", {2}, {0, 2, 0, 0}},
        {localDate(year - 1, 3, 3), R"({"counts":[0,2,0,0]})", {2}, {0, 2, 0, 0}},
        {localDate(year, 5, 1), R"({"items":{"counts":[0,0,0]}})", {}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        host.answer({body(c.data)});
        auto request = api();
        request->setDate(c.month);
        run(*request);
        SCOPED_TRACE(c.data);
        EXPECT_EQ(request->validDays(), c.validDays);
        EXPECT_EQ(request->counts(), c.counts);
    }
    EXPECT_EQ(recorder->successes, static_cast<int>(cases.size()));

    // Data without a dictionary: no callback at all, the last days stay.
    auto request = api();
    request->setDate(localDate(year, 3, 3));
    request->parseModel(nlohmann::json::parse(R"({"code":200,"data":{"counts":[1]}})"));
    request->parseModel(nlohmann::json::parse(R"({"code":200,"data":[1,2]})"));
    request->parseModel(nlohmann::json::parse(R"({"code":200,"data":{"items":[3]}})"));
    EXPECT_EQ(recorder->successes, static_cast<int>(cases.size()) + 1);
    EXPECT_EQ(request->validDays(), std::vector<int64_t>{1});
}

}  // namespace
