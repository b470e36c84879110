// The match details' statistics rows and record views: bar lengths and
// colours, sides, scores, marks and summaries from preview-shaped answers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Classes/Data/Record/WNFightRecordCell.h"
#include "Classes/Data/Record/WNFightRecordHeadView.h"
#include "Classes/Data/Record/WNFootballCensusHeaderView.h"
#include "Classes/Data/Record/WNFormHeaderView.h"
#include "Classes/Data/Record/WNFutureRecordCell.h"
#include "Classes/Data/Record/WNNearRecordCell.h"
#include "Classes/Data/Record/WNNearRecordView.h"
#include "Classes/Data/Record/WNStatisticFooterView.h"
#include "Classes/Data/Record/WNStatisticSocreBar.h"
#include "Classes/Data/Record/WNStatisticTableViewCell.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Live/WNActionTopTitleView.h"
#include "NetworkService/Model/Team.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "tests/app/Live/LiveTestSupport.h"

namespace {

using nlohmann::json;
using ui::wScale;

ui::Color hex(const char* text) { return WNUtitiesMethod::colorWithHexColorString(text); }

class RecordViewsTest : public livetest::LiveStoreTest {
protected:
    std::shared_ptr<Team> team(int64_t id) {
        auto row = livetest::context().insertNew<Team>(Team::kEntityName);
        row->setValue("teamId", id);
        return row;
    }
    // A competitor of a match element.
    static json side(int64_t id, const json& ground, const char* name, const json& goals, const json& half = nullptr) {
        json competitor{{"id", id}, {"ground", ground}, {"name", name}, {"finalResult", goals}};
        if (!half.is_null()) competitor["sectionResults"] = {{{"section", "上半场"}, {"result", half}}};
        return competitor;
    }
    void SetUp() override {
        LiveStoreTest::SetUp();
        left = team(11);
        right = team(22);
    }
    std::shared_ptr<Team> left, right;
};

Statistic statistic(int64_t teamId, std::optional<std::string> fouls) {
    Statistic model;
    model.teamId = teamId;
    model.fouls = std::move(fouls);
    return model;
}

TEST_F(RecordViewsTest, StatisticBarsGrowInProportionAndEachTeamKeepsItsSide) {
    struct Case {
        std::optional<std::string> leftValue, rightValue;
        bool rightFirst;
        std::string leftShown, rightShown;
        double leftLength, rightLength;  // in w
        const char *leftColour, *rightColour;
    } cases[] = {
        {"3", "1", false, "3", "1", 116.25, 38.75, "#00cfd1", "#999999"},
        {"3", "1", true, "3", "1", 116.25, 38.75, "#00cfd1", "#999999"},
        {"55%", "45%", false, "55%", "45%", 85.25, 69.75, "#00cfd1", "#999999"},
        {"0", "0", false, "0", "0", 0, 0, "#00cfd1", "#00cfd1"},
        {std::nullopt, "", false, "0", "0", 0, 0, "#00cfd1", "#00cfd1"},
        {"1", "4", true, "1", "4", 31, 124, "#999999", "#00cfd1"},
        {"abc", "2", false, "abc", "2", 0, 155, "#999999", "#00cfd1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leftShown + " vs " + c.rightShown + (c.rightFirst ? " right first" : ""));
        auto cell = ui::make<WNStatisticTableViewCell>(ui::TableViewCellStyle::Default, "id");
        cell->setFrame({0, 0, wScale(575), ui::hScale(45)});
        cell->setLeftTeam(left);
        cell->setRightTeam(right);
        cell->setRow(1);
        Statistic l = statistic(11, c.leftValue), r = statistic(22, c.rightValue);
        cell->setStatisticArray(c.rightFirst ? std::vector<Statistic>{r, l} : std::vector<Statistic>{l, r});
        EXPECT_EQ(cell->statisticName()->text(), "犯规");
        EXPECT_EQ(cell->leftScoreLabel()->text(), c.leftShown);
        EXPECT_EQ(cell->rightScoreLabel()->text(), c.rightShown);
        EXPECT_NEAR(cell->leftBarLength(), wScale(c.leftLength), 1e-9);
        EXPECT_NEAR(cell->rightBarLength(), wScale(c.rightLength), 1e-9);
        EXPECT_EQ(cell->leftScoreBar()->backgroundColor(), hex(c.leftColour));
        EXPECT_EQ(cell->rightScoreBar()->backgroundColor(), hex(c.rightColour));
        // The halves grow outwards from 50 w either side of the middle.
        double middle = wScale(575) / 2;
        EXPECT_NEAR(cell->leftScoreBar()->frame().maxX(), middle - wScale(50), 1e-9);
        EXPECT_NEAR(cell->rightScoreBar()->frame().origin.x, middle + wScale(50), 1e-9);
        EXPECT_TRUE(cell->leftScoreBar()->roundsLeftEnd());
        EXPECT_FALSE(cell->rightScoreBar()->roundsLeftEnd());
    }
}

TEST_F(RecordViewsTest, StatisticsOfNeitherTeamShowNoughtsAndEveryRowHasItsName) {
    auto cell = ui::make<WNStatisticTableViewCell>(ui::TableViewCellStyle::Default, "id");
    cell->setLeftTeam(left);
    cell->setRightTeam(right);
    cell->setRow(8);
    Statistic stranger = statistic(99, "7");
    stranger.ballPossession = "60%";
    cell->setStatisticArray({stranger, statistic(22, "1")});
    EXPECT_EQ(cell->statisticName()->text(), "控球率");
    EXPECT_EQ(cell->leftScoreLabel()->text(), "0");
    EXPECT_EQ(cell->rightScoreLabel()->text(), "0");
    EXPECT_EQ(cell->leftBarLength(), 0);
    std::vector<std::string> names;
    for (int row = 0; row < WNStatisticTableViewCell::kRowCount; ++row)
        names.push_back(WNStatisticTableViewCell::nameOfRow(row));
    EXPECT_EQ(names, (std::vector<std::string>{"越位", "犯规", "黄牌", "红牌", "角球", "界外球", "球门球", "任意球",
                                               "控球率", "门内射球", "门外射球", "门将补球"}));
}

TEST_F(RecordViewsTest, StatisticModelTakesCountersAsTextAndTheTeamFromTheEntry) {
    Statistic model = Statistic::statisticWithEntry(
        {{"id", 22}, {"stats", {{"fouls", 12}, {"ballPossession", "55%"}, {"red", nullptr}}}});
    EXPECT_EQ(model.teamId, 22);
    EXPECT_EQ(model.fouls, "12");
    EXPECT_EQ(model.ballPossession, "55%");
    EXPECT_FALSE(model.red);
    EXPECT_FALSE(model.yellow);
    Statistic bare = Statistic::statisticWithEntry({{"id", 3}, {"stats", "none"}});
    EXPECT_EQ(bare.teamId, 3);
    EXPECT_FALSE(bare.fouls);
    // A counter that cannot be a count is a missing one, never drawn over
    // the bars as "-7" or "1.8446744073709552e+19".
    for (json odd : {json(-7), json("-7"), json(18446744073709551616.0), json(1e300), json("1000000000000")}) {
        Statistic model = Statistic::statisticWithEntry({{"id", 3}, {"stats", {{"fouls", odd}}}});
        EXPECT_FALSE(model.fouls) << odd.dump();
    }
}

TEST_F(RecordViewsTest, FooterTogglesItsStateAndTellsTheNewOne) {
    struct Listener : WNStatisticFooterViewDelegate {
        void footerViewMoreButtonClickWithFooterView(WNStatisticFooterView&, bool open) override {
            told.push_back(open);
        }
        std::vector<bool> told;
    };
    auto listener = std::make_shared<Listener>();
    auto footer = ui::make<WNStatisticFooterView>();
    footer->setDelegate(listener);
    EXPECT_EQ(footer->moreButton()->titleForState(ui::ControlState::Normal), "展开更多");
    footer->moreButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(footer->isOpenState());
    EXPECT_EQ(footer->moreButton()->titleForState(ui::ControlState::Normal), "收起更多");
    EXPECT_EQ(footer->moreButton()->imageForState(ui::ControlState::Normal)->name(), "stop_arr_press_ic");
    footer->moreButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(footer->moreButton()->titleForState(ui::ControlState::Normal), "展开更多");
    EXPECT_EQ(listener->told, (std::vector<bool>{true, false}));
}

TEST_F(RecordViewsTest, ColumnStripGreysTheHalfTimeBracketAndReplacesItsTitles) {
    auto strip = ui::make<WNFormHeaderView>();
    strip->setFrame({0, 0, 600, 32});
    strip->setTitleArray({"比赛日期", "主队", "比分", "客队", "赛事", "胜负"});
    strip->layoutIfNeeded();
    ASSERT_EQ(strip->titleLabelArray().size(), 6u);
    const auto& score = strip->titleLabelArray()[2];
    ASSERT_TRUE(score->attributedText());
    EXPECT_EQ(score->attributedText()->string(), "比分(半场)");
    EXPECT_EQ(score->attributedText()->attributesAt(1).color, hex("#333333"));
    EXPECT_EQ(score->attributedText()->attributesAt(2).color, hex("#999999"));
    EXPECT_NEAR(strip->titleLabelArray()[5]->frame().origin.x, 500, 1e-9);
    EXPECT_NEAR(strip->titleLabelArray()[5]->frame().width(), 100, 1e-9);
    strip->setTitleArray({});
    EXPECT_TRUE(strip->titleLabelArray().empty());
    EXPECT_EQ(strip->subviews().size(), 2u);  // only the hairlines
}

TEST_F(RecordViewsTest, HeadToHeadBarsKeepTheirLimits) {
    struct Case {
        json wins, draws, losses;
        double left, mid, right;  // in w
    } cases[] = {
        {0, 0, 0, 268.0 / 3, 268.0 / 3, 268.0 / 3},
        {3, 0, 0, 188, 40, 40},
        {0, 4, 0, 40, 188, 40},
        {9, 0, 1, 114, 114, 40},
        {5, 0, 5, 114, 40, 114},
        {"2", nullptr, "1", 114, 268 - 114 - 268.0 / 3, 268.0 / 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wins.dump() + "/" + c.draws.dump() + "/" + c.losses.dump());
        auto header = ui::make<WNFightRecordHeadView>();
        header->setFrame({0, 0, wScale(575), ui::hScale(201.5)});
        header->setHomeTeam(left);
        header->setAwayTeam(right);
        json totals = json::object();
        if (!c.wins.is_null()) totals["homeWin"] = c.wins;
        if (!c.draws.is_null()) totals["homeFlat"] = c.draws;
        if (!c.losses.is_null()) totals["awayWin"] = c.losses;
        header->setRecordData(totals);
        EXPECT_NEAR(header->leftBarWidth(), wScale(c.left), 1e-9);
        EXPECT_NEAR(header->midBarWidth(), wScale(c.mid), 1e-9);
        EXPECT_NEAR(header->rightBarWidth(), wScale(c.right), 1e-9);
        EXPECT_NEAR(header->leftSocreBar()->frame().width(), wScale(c.left), 1e-9);
        EXPECT_NEAR(header->midSocreBar()->frame().width(), wScale(c.mid), 1e-9);
    }
    auto header = ui::make<WNFightRecordHeadView>();
    header->setRecordData({{"homeWin", 3}, {"homeFlat", "1"}, {"awayWin", 0}});
    EXPECT_EQ(header->leftSocreLabel()->text(), "3胜");
    EXPECT_EQ(header->midSocreLabel()->text(), "1平");
    EXPECT_EQ(header->rightSocreLabel()->text(), "0胜");
    header->setIsEmpty(true);
    EXPECT_TRUE(header->contentView()->isHidden());
    EXPECT_TRUE(header->formHeaderView()->isHidden());
    EXPECT_FALSE(header->censusHeaderView()->isHidden());
}

TEST_F(RecordViewsTest, PastMeetingIsToldFromTheLeftTeam) {
    auto cell = ui::make<WNFightRecordCell>(ui::TableViewCellStyle::Default, "id");
    cell->setLeftTeam(left);
    cell->setRightTeam(right);
    // Listed right team first: the sides swap so the left columns are the left team's.
    cell->setRecordData({{"startDate", "20161010"},
                         {"abbreviation", "英超"},
                         {"competitors", {side(22, 0, "B", 2), side(11, 1, "A", 1, 1)}}});
    EXPECT_EQ(cell->matchDate()->text(), "2016-10-10");
    EXPECT_EQ(cell->leftHomeAway()->text(), "客场");
    EXPECT_EQ(cell->rightHomeAway()->text(), "主场");
    EXPECT_EQ(cell->matchScore()->text(), "1-2");
    EXPECT_EQ(cell->halfScore()->text(), "(1-0)");
    EXPECT_EQ(cell->matchName()->text(), "英超");
    // Ids of neither team, a ground given as the text "0", a date that does not read.
    cell->setRecordData({{"startDate", "2016-10-10"}, {"competitors", {side(5, "0", "X", 0), side(6, 0, "Y", 3)}}});
    EXPECT_EQ(cell->matchDate()->text(), "");
    EXPECT_EQ(cell->leftHomeAway()->text(), "客场");
    EXPECT_EQ(cell->rightHomeAway()->text(), "主场");
    EXPECT_EQ(cell->matchScore()->text(), "0-3");
    EXPECT_EQ(cell->matchName()->text(), "");
}

TEST_F(RecordViewsTest, RecentMatchMarksTheBlockTeamsResult) {
    // Team 22 played away and won 1-2.
    json match{{"startDate", "20161010"},
               {"abbreviation", "英超"},
               {"competitors", {side(11, 0, "A", 1, 1), side(22, 1, "B", 2)}}};
    struct Case {
        std::shared_ptr<Team> team;
        WNNearRecordCell::Mark mark;
    } cases[] = {{right, WNNearRecordCell::Mark::Win},
                 {left, WNNearRecordCell::Mark::Lose},
                 {team(99), WNNearRecordCell::Mark::Win}};
    auto cell = ui::make<WNNearRecordCell>(ui::TableViewCellStyle::Default, "id");
    for (const auto& c : cases) {
        cell->setTeam(c.team);
        cell->setRecordData(match);
        EXPECT_EQ(cell->homeTeam()->text(), "A");
        EXPECT_EQ(cell->awayTeam()->text(), "B");
        EXPECT_EQ(cell->matchScore()->text(), "1-2");
        EXPECT_EQ(cell->halfScore()->text(), "(1-0)");
        EXPECT_EQ(cell->mark(), c.mark);
        EXPECT_EQ(cell->resultImage()->image()->name(), WNNearRecordCell::imageNameOfMark(c.mark));
    }
    // The first competitor not at home: the last one is the home side. An
    // empty list is a goalless draw without names.
    cell->setTeam(left);
    cell->setRecordData({{"competitors", {side(11, 1, "A", 0), side(22, 0, "B", 0)}}});
    EXPECT_EQ(cell->homeTeam()->text(), "B");
    EXPECT_EQ(cell->mark(), WNNearRecordCell::Mark::Draw);
    cell->setRecordData({{"competitors", json::array()}});
    EXPECT_EQ(cell->homeTeam()->text(), "");
    EXPECT_EQ(cell->matchScore()->text(), "0-0");
    EXPECT_EQ(cell->halfScore()->text(), "(0-0)");
    EXPECT_EQ(cell->mark(), WNNearRecordCell::Mark::Draw);
}

TEST_F(RecordViewsTest, RecentBlockSumsUpTheTeamsRecord) {
    auto block = ui::make<WNNearRecordFirstView>();
    block->setRecordData({{"stats", {{"win", 3}, {"flat", 1}, {"lose", 2}, {"goal", 9}, {"concede", 5}}}});
    EXPECT_EQ(block->nearRecordLabel()->text(), "近6场3胜1平2负,进9球失5球");
    auto second = ui::make<WNNearRecordSecondView>();
    second->setRecordData(json::object());
    EXPECT_EQ(second->nearRecordLabel()->text(), "近0场0胜0平0负,进0球失0球");
    EXPECT_FALSE(second->titleView());
    EXPECT_EQ(block->formHeaderView()->titleArray().size(), 6u);
    EXPECT_EQ(ui::make<WNFutureRecordSecondView>()->formHeaderView()->titleArray().size(), 5u);
}

TEST_F(RecordViewsTest, UpcomingMatchShowsNoScore) {
    auto cell = ui::make<WNFutureRecordCell>(ui::TableViewCellStyle::Default, "id");
    cell->setRecordData({{"startDate", "20161010"},
                         {"abbreviation", "欧冠"},
                         {"competitors", {side(11, 1, "A", 3), side(22, 0, "B", 1)}}});
    EXPECT_EQ(cell->matchDate()->text(), "2016-10-10");
    EXPECT_EQ(cell->homeTeam()->text(), "B");
    EXPECT_EQ(cell->awayTeam()->text(), "A");
    EXPECT_EQ(cell->matchScore()->text(), "-");
    EXPECT_EQ(cell->matchName()->text(), "欧冠");
    cell->setRecordData({{"startDate", nullptr}});
    EXPECT_EQ(cell->matchDate()->text(), "");
    EXPECT_EQ(cell->matchScore()->text(), "-");
}

}  // namespace
