#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Classes/Data/Record/WNFightRecordHeadView.h"
#include "Classes/Data/Record/WNFootballCensusHeaderView.h"
#include "Classes/Data/Record/WNNearRecordCell.h"
#include "Classes/Data/Record/WNNearRecordView.h"
#include "Classes/Data/Record/WNStatisticFooterView.h"
#include "Classes/Helpers/Refresh/WNRefreshTableView.h"
#include "Classes/Live/WNActionCell.h"
#include "Classes/Live/WNLiveActionHeaderFooterView.h"
#include "Classes/Live/WNLiveActionViewController.h"
#include "NetworkService/API/WNActionAPI.h"
#include "NetworkService/API/WNMatchAPI.h"
#include "NetworkService/API/WNMatchPreviewAPI.h"
#include "NetworkService/API/WNStatisticAPI.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/Team.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "tests/app/Live/MatchPageTestSupport.h"

namespace {

using nlohmann::json;
using ui::hScale;

json okEnvelope(const json& data) { return {{"code", 200}, {"data", data}, {"timestamp", 1}}; }

json recordRowsOf(int count) {
    json list = json::array();
    for (int i = 0; i < count; ++i) list.push_back({{"row", i}});
    return list;
}

// A "near" or "future" entry of a team with that many matches.
json recordEntry(int64_t teamId, int matches) {
    return {{"competitorId", teamId}, {"stats", json::object()}, {"matches", recordRowsOf(matches)}};
}

bool requestFinished(const std::shared_ptr<WNRequest>& request) {
    return request && request->task && request->task->isFinished();
}

class WNLiveActionSectionsTest : public livetest::LiveStoreTest {
protected:
    // A football match between id*10+1 (left) and id*10+2 with the preview,
    // statistics and events the service answers for it.
    void show(int64_t id, int liveStatus, const json& preview, const json& statistics = nullptr,
              const json& events = nullptr, const json& changes = json::object()) {
        json episode = livetest::episode(id, "20161203", "2000", liveStatus);
        episode["matchId"] = "s" + std::to_string(id);
        episode["gameFName"] = "足球";
        episode.update(changes);
        std::string base = "/sms/ipad/v1/matches/s" + std::to_string(id);
        if (!preview.is_null()) host.answer(base + "/against", okEnvelope(preview));
        if (!statistics.is_null()) host.answer(base + "/stat", okEnvelope(statistics));
        if (!events.is_null()) host.answer(base + "/action", okEnvelope(events));
        tab->setMatch(livetest::importMatch(episode));
        ASSERT_TRUE(livetest::runUntil([&] {
            bool eventsDone = events.is_null() || requestFinished(tab->actionAPI());
            return !tab->prospectAPI() ||
                   (requestFinished(tab->prospectAPI()) && requestFinished(tab->statisticAPI()) && eventsDone);
        }));
        table().reloadData();
    }
    ui::TableView& table() { return *tab->actionTableView(); }
    int rowsIn(int section) { return tab->numberOfRowsInSection(table(), section); }
    double headerHeight(int section) { return *tab->heightForHeaderInSection(table(), section); }
    double footerHeight(int section) { return *tab->heightForFooterInSection(table(), section); }
    std::shared_ptr<WNStatisticFooterView> footer(int section) {
        return std::dynamic_pointer_cast<WNStatisticFooterView>(tab->viewForFooterInSection(table(), section));
    }

    livetest::MatchHost host;
    std::shared_ptr<WNLiveActionViewController> tab = [] {
        auto made = std::make_shared<WNLiveActionViewController>(false);
        made->view()->setFrame({0, 0, 600, 700});
        return made;
    }();
};

// Rows, headers and folding footers of the five record lists for the
// preview answers a match can get.
TEST_F(WNLiveActionSectionsTest, RecordSectionsFollowThePreview) {
    struct Section {
        int rows;
        double headerHeight;  // design height; 0 for none
        int footerTag;        // 0 for none
    };
    struct Case {
        const char* name;
        json preview;
        std::array<Section, 5> sections;  // sections 2 to 6
        std::string leftRecentTeam;       // "competitorId" of the rows of section 3
    };
    auto meetings = [](int count) {
        return json{{"stats", {{"homeWin", 1}, {"homeFlat", 0}, {"awayWin", 2}}}, {"matches", recordRowsOf(count)}};
    };
    const std::vector<Case> cases = {
        {"no preview", nullptr, {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}, ""},
        {"everything, right team first in near",
         {{"confrontations", meetings(3)},
          {"near", {recordEntry(2, 1), recordEntry(1, 4)}},
          {"future", {recordEntry(1, 2), recordEntry(2, 5)}}},
         {{{2, 201.5, 1002}, {2, 164.5, 1003}, {1, 124, 0}, {2, 140.5, 0}, {2, 100, 1006}}},
         "1"},
        {"no meetings, only near",
         {{"near", {recordEntry(1, 2), recordEntry(2, 2)}}},
         {{{0, 31, 0}, {2, 164.5, 0}, {2, 124, 0}, {0, 0, 0}, {0, 0, 0}}},
         "1"},
        {"null meetings, one near entry",
         {{"confrontations", nullptr},
          {"near", {recordEntry(1, 4)}},
          {"future", {recordEntry(1, 1), recordEntry(2, 0)}}},
         {{{0, 31, 0}, {0, 0, 0}, {0, 0, 0}, {1, 140.5, 0}, {0, 100, 0}}},
         ""},
        {"two meetings fold nothing",
         {{"confrontations", meetings(2)}, {"future", {recordEntry(1, 3), recordEntry(2, 3)}}},
         {{{2, 201.5, 0}, {0, 0, 0}, {0, 0, 0}, {2, 140.5, 1005}, {2, 100, 1006}}},
         ""},
    };
    int64_t id = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json preview = c.preview;
        ++id;
        // Team ids of this match: id*10+1 left, id*10+2 right.
        for (const char* key : {"near", "future"})
            if (preview.is_object() && preview.contains(key))
                for (auto& e : preview[key]) e["competitorId"] = id * 10 + e["competitorId"].get<int64_t>();
        show(id, Match::kNotStarted, preview.is_null() ? json() : preview);
        ASSERT_EQ(tab->numberOfSectionsInTableView(table()), 7);
        for (int s = 0; s < 5; ++s) {
            SCOPED_TRACE("section " + std::to_string(s + 2));
            const Section& want = c.sections[s];
            EXPECT_EQ(rowsIn(s + 2), want.rows);
            EXPECT_NEAR(headerHeight(s + 2), want.headerHeight ? hScale(want.headerHeight) : 0.001, 1e-9);
            EXPECT_EQ(tab->viewForHeaderInSection(table(), s + 2) != nullptr, want.headerHeight != 0);
            auto made = footer(s + 2);
            EXPECT_EQ(made ? made->tag() : 0, want.footerTag);
            EXPECT_NEAR(footerHeight(s + 2), want.footerTag ? hScale(51) : 0.001, 1e-9);
            if (made) {
                EXPECT_EQ(made->moreButton()->titleForState(ui::ControlState::Normal), "展开更多");
            }
        }
        if (!c.leftRecentTeam.empty()) {
            auto cell = std::dynamic_pointer_cast<WNNearRecordCell>(tab->cellForRowAtIndexPath(table(), {3, 0}));
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->team()->teamId(), id * 10 + 1);
            EXPECT_EQ(tab->viewForHeaderInSection(table(), 3)->className(), "WNNearRecordFirstView");
        }
        auto meetingsHeader = std::dynamic_pointer_cast<WNFightRecordHeadView>(tab->viewForHeaderInSection(table(), 2));
        if (meetingsHeader) {
            EXPECT_EQ(meetingsHeader->isEmpty(), c.sections[0].headerHeight == 31);
        }
    }
}

// Pressing a footer unfolds its list and only that one; showing the match
// again folds everything.
TEST_F(WNLiveActionSectionsTest, FootersUnfoldTheirListUntilTheNextMatch) {
    json preview{{"confrontations", {{"stats", json::object()}, {"matches", recordRowsOf(3)}}},
                 {"near", {recordEntry(3011, 5), recordEntry(3012, 4)}}};
    show(301, Match::kNotStarted, preview);
    ASSERT_EQ(rowsIn(2), 2);
    footer(2)->moreButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(tab->moreButtonStateArray(), (std::array<bool, 5>{true, false, false, false, false}));
    EXPECT_EQ(rowsIn(2), 3);
    EXPECT_EQ(rowsIn(3), 2);
    EXPECT_EQ(footer(2)->moreButton()->titleForState(ui::ControlState::Normal), "收起更多");
    footer(4)->moreButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(rowsIn(4), 4);
    footer(2)->moreButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(rowsIn(2), 2);
    EXPECT_EQ(rowsIn(4), 4);
    show(301, Match::kNotStarted, preview);
    EXPECT_EQ(tab->moreButtonStateArray(), (std::array<bool, 5>{}));
    EXPECT_EQ(rowsIn(4), 2);
}

// The event rows, the "结束" marker under them, and the statistics section.
TEST_F(WNLiveActionSectionsTest, EventsEndMarkerAndStatistics) {
    json events = json::array({{{"type", "进球"}, {"tid", 4011}, {"passedTime", 61}},
                               {{"type", "黄牌"}, {"tid", 4012}, {"passedTime", 122}}});
    json twoRecords = json::array({{{"teamId", 4011}}, {{"teamId", 4012}}});
    show(401, Match::kEnded, nullptr, twoRecords, events);
    ASSERT_EQ(rowsIn(0), 2);
    auto first = std::dynamic_pointer_cast<WNActionCell>(tab->cellForRowAtIndexPath(table(), {0, 0}));
    auto second = std::dynamic_pointer_cast<WNActionCell>(tab->cellForRowAtIndexPath(table(), {0, 1}));
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->isLeft());
    EXPECT_FALSE(second->isLeft());
    EXPECT_NEAR(*tab->heightForRowAtIndexPath(table(), {0, 0}), hScale(55), 1e-9);
    auto marker = std::dynamic_pointer_cast<WNLiveActionHeaderFooterView>(tab->viewForFooterInSection(table(), 0));
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->titleLabel()->text(), "结束");
    EXPECT_DOUBLE_EQ(footerHeight(0), WNLiveActionHeaderFooterView::heightForHeaderFooter());
    EXPECT_EQ(rowsIn(1), 12);
    auto title = std::dynamic_pointer_cast<WNFootballCensusHeaderView>(tab->viewForHeaderInSection(table(), 1));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->contentLabel()->text(), "统计");
    EXPECT_NEAR(headerHeight(1), hScale(51), 1e-9);

    // Three statistics records are no statistics; a programme has no end marker.
    show(402, Match::kEnded, nullptr, json::array({json::object(), json::object(), json::object()}), events,
         {{"isVs", false}});
    EXPECT_EQ(rowsIn(1), 0);
    EXPECT_FALSE(tab->viewForFooterInSection(table(), 0));
    EXPECT_DOUBLE_EQ(footerHeight(0), 0.001);
    // A running match has its events and no marker; a coming one asks for none.
    show(403, Match::kLive, nullptr, nullptr, events);
    EXPECT_EQ(rowsIn(0), 2);
    EXPECT_FALSE(tab->viewForFooterInSection(table(), 0));
}

// A match of another sport is one section of events, and asks for no
// events, statistics or preview.
TEST_F(WNLiveActionSectionsTest, OtherSportsShowTheEventsSectionOnly) {
    for (json sport : {json("篮球"), json()}) {
        SCOPED_TRACE(sport.dump());
        show(500 + sport.is_null(), Match::kEnded, nullptr, nullptr, nullptr, {{"gameFName", sport}});
        EXPECT_EQ(tab->numberOfSectionsInTableView(table()), 1);
        EXPECT_FALSE(tab->viewForFooterInSection(table(), 0)) << "an ended match of another sport has no end marker";
        EXPECT_FALSE(tab->statisticAPI());
        EXPECT_FALSE(tab->prospectAPI());
    }
    EXPECT_TRUE(host.targets("/sms/ipad/v1/matches/").empty());
}

}  // namespace

namespace {

// The tab against the demo service: the episode's detail stored as the
// match page stores it, then every section filled from the service.
using WNLiveActionDemoTest = livetest::DemoServiceStoreTest;

TEST_F(WNLiveActionDemoTest, FootballMatchFillsEverySection) {
    auto detail = WNRequest::createRequestWithDelegate<WNMatchAPI>(nullptr);
    detail->requestType = WNMatchAPI::kDetail;
    detail->setID("9201");
    detail->start();
    ASSERT_TRUE(livetest::runUntil([&] { return detail->matches().size() == 1; }));
    auto tab = std::make_shared<WNLiveActionViewController>(false);
    tab->view()->setFrame({0, 0, 600, 700});
    tab->setMatch(detail->matches().front());
    ASSERT_TRUE(livetest::runUntil([&] {
        return tab->actionDataArray() && tab->statisticArray().size() == 2 && tab->moreButtonStateArray().size() == 5 &&
               tab->numberOfRowsInSection(*tab->actionTableView(), 2) > 0;
    }));
    auto& table = *tab->actionTableView();
    EXPECT_EQ(tab->numberOfRowsInSection(table, 0), 5);
    EXPECT_EQ(tab->numberOfRowsInSection(table, 1), 12);
    // Four meetings and five recent matches of each side fold to two rows.
    EXPECT_EQ((std::vector<int>{tab->numberOfRowsInSection(table, 2), tab->numberOfRowsInSection(table, 3),
                                tab->numberOfRowsInSection(table, 4), tab->numberOfRowsInSection(table, 5),
                                tab->numberOfRowsInSection(table, 6)}),
              (std::vector<int>{2, 2, 2, 2, 2}));
    EXPECT_TRUE(tab->viewForFooterInSection(table, 0)) << "the ended match's end marker";
}

}  // namespace
