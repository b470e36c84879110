#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Classes/Live/WNLiveActionVsView.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/Team.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "tests/app/Live/LiveTestSupport.h"

namespace {

using livetest::importMatch;
using nlohmann::json;

class WNLiveActionVsViewTest : public livetest::LiveStoreTest {
protected:
    std::shared_ptr<WNLiveActionVsView> viewOf(json episode) {
        auto view = std::make_shared<WNLiveActionVsView>(importMatch(episode));
        view->setFrame({0, 0, ui::wScale(600), WNLiveActionVsView::liveActionVsViewHeight()});
        view->layoutSubviews();
        return view;
    }
};

json liveEpisode(int64_t id, int liveStatus) { return livetest::episode(id, "20261214", "2000", liveStatus); }

// The shares a user sees: whole percents that always add up to 100, never
// rounded up, and a share that comes from whole counts keeps its integer.
TEST_F(WNLiveActionVsViewTest, SupportPercentagesAndBar) {
    struct Case {
        double share;
        std::string left, right;
    };
    auto view = viewOf(liveEpisode(1, Match::kLive));
    double bar = view->percentView()->frame().size.width;
    for (const Case& c : std::vector<Case>{{0.5, "50%", "50%"},
                                           {1.0 / 3, "33%", "67%"},
                                           {0.999, "99%", "1%"},
                                           {1, "100%", "0%"},
                                           {0, "0%", "100%"},
                                           {29.0 / 100, "29%", "71%"},
                                           {57.0 / 100, "57%", "43%"}}) {
        SCOPED_TRACE(c.share);
        view->showPercentWithPercent(c.share);
        EXPECT_FALSE(view->percentView()->isHidden());
        EXPECT_EQ(view->leftRateLabel()->text(), c.left);
        EXPECT_EQ(view->rightRateLabel()->text(), c.right);
        EXPECT_DOUBLE_EQ(view->leftPercentView()->frame().size.width, bar * c.share);
    }
}

TEST_F(WNLiveActionVsViewTest, SupportFromVoteCountsInIntegers) {
    struct Case {
        int64_t left, right;
        std::string leftText, rightText;
    };
    auto view = viewOf(liveEpisode(1, Match::kNotStarted));
    for (const Case& c : std::vector<Case>{{29, 71, "29%", "71%"},
                                           {1, 2, "33%", "67%"},
                                           {999, 1, "99%", "1%"},
                                           {0, 0, "50%", "50%"},
                                           {5, 0, "100%", "0%"},
                                           {-3, 4, "0%", "100%"}}) {
        SCOPED_TRACE(std::to_string(c.left) + "/" + std::to_string(c.right));
        view->showPercentWithVotes(c.left, c.right);
        EXPECT_EQ(view->leftRateLabel()->text(), c.leftText);
        EXPECT_EQ(view->rightRateLabel()->text(), c.rightText);
    }
}

TEST_F(WNLiveActionVsViewTest, SupportHiddenForAMatchWithoutState) {
    json episode = liveEpisode(1, 0);
    episode.erase("liveStatus");
    auto view = viewOf(episode);
    view->showPercentWithPercent(0.4);
    EXPECT_DOUBLE_EQ(view->percent(), 0.4);
    EXPECT_TRUE(view->percentView()->isHidden());
    EXPECT_TRUE(view->leftRateLabel()->isHidden());
    EXPECT_TRUE(view->supportLabelTitle()->isHidden());
    EXPECT_EQ(view->leftRateLabel()->text(), " 50%");
    EXPECT_EQ(view->tipLabel()->text(), "未开始");
    EXPECT_EQ(view->scoreLabel()->text(), "VS");
}

TEST_F(WNLiveActionVsViewTest, StateAndScoreTexts) {
    struct Case {
        int64_t state, left, right;
        std::string tip, score;
    };
    auto view = viewOf(liveEpisode(1, Match::kNotStarted));
    // Each case follows the one before: an unknown state keeps the last text.
    for (const Case& c : std::vector<Case>{{0, 4, 1, "未开始", "VS"},
                                           {1, 0, 0, "进行中", "0 - 0"},
                                           {2, 3, 0, "已结束", "3 - 0"},
                                           {7, 12, 10, "已结束", "12 - 10"}}) {
        SCOPED_TRACE(c.state);
        view->refreshScore(c.state, c.left, c.right);
        EXPECT_EQ(view->tipLabel()->text(), c.tip);
        EXPECT_EQ(view->scoreLabel()->text(), c.score);
    }
}

// Sides come from the display order (away first for "NBA"), scores from the
// match's dictionary; a second object of the same match keeps the sides.
TEST_F(WNLiveActionVsViewTest, TeamsScoresAndSidesOfAMatch) {
    json episode = liveEpisode(2, Match::kLive);
    episode["matchId"] = "m2";
    auto view = viewOf(episode);
    EXPECT_EQ(view->leftTeamName()->text(), "主队");
    EXPECT_EQ(view->rightTeamName()->text(), "客队");
    EXPECT_EQ(view->scoreLabel()->text(), "2 - 1");
    EXPECT_EQ(view->tipLabel()->text(), "进行中");

    json nba = liveEpisode(3, Match::kEnded);
    nba["cName"] = "NBA";
    nba["competitors"][1].erase("score");
    auto nbaView = viewOf(nba);
    EXPECT_EQ(nbaView->leftTeamName()->text(), "客队");
    EXPECT_EQ(nbaView->scoreLabel()->text(), "0 - 2");

    auto sides = view->leftTeam();
    json later = episode;
    later["liveStatus"] = Match::kEnded;
    later["competitors"][0]["score"] = "5";
    view->refreshView(importMatch(later));
    EXPECT_EQ(view->leftTeam(), sides);
    EXPECT_EQ(view->scoreLabel()->text(), "5 - 1");
    EXPECT_EQ(view->tipLabel()->text(), "已结束");

    // A score that cannot be a count is a missing one.
    later["competitors"][0]["score"] = -7;
    later["competitors"][1]["score"] = 1000000000000;
    view->refreshView(importMatch(later));
    EXPECT_EQ(view->scoreLabel()->text(), "0 - 0");
}

// The block keeps room for the support section while it is hidden, and the
// bar sits under the score inside that room.
TEST_F(WNLiveActionVsViewTest, HeightHoldsTheSupportSection) {
    auto view = viewOf(liveEpisode(1, Match::kLive));
    ui::Rect bar = view->percentView()->frame();
    EXPECT_GT(bar.origin.y, view->scoreLabel()->frame().origin.y + view->scoreLabel()->frame().size.height);
    EXPECT_LE(bar.origin.y + bar.size.height, WNLiveActionVsView::liveActionVsViewHeight());
    EXPECT_LT(view->leftRateLabel()->frame().origin.x + view->leftRateLabel()->frame().size.width, bar.origin.x);
    EXPECT_GT(view->rightRateLabel()->frame().origin.x, bar.origin.x + bar.size.width);
}

}  // namespace
