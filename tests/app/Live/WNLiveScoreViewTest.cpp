#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Classes/Live/WNLiveScoreView.h"
#include "Classes/Live/WNLiveShadowLabel.h"
#include "NetworkService/Model/Match.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "tests/app/Live/LiveTestSupport.h"

namespace {

using nlohmann::json;

// Teams id*10+1 (home) and id*10+2 with these scores; "" for none.
json scoreEpisode(int64_t id, int liveStatus, const std::string& home, const std::string& away) {
    json episode = livetest::episode(id, "20161203", "2000", liveStatus);
    episode["matchId"] = std::to_string(id);
    episode["matchName"] = "主队VS客队";
    episode["competitors"][0]["score"] = home;
    episode["competitors"][1]["score"] = away;
    return episode;
}

class WNLiveScoreViewTest : public livetest::LiveStoreTest {
protected:
    std::shared_ptr<WNLiveScoreView> view = std::make_shared<WNLiveScoreView>();
    void show(const json& episode) { view->refreshMatch(livetest::importMatch(episode)); }
};

// The score reads left team first as whole numbers (or "VS" before the
// start); the state text follows 0, 1 and 2 and keeps its text otherwise.
TEST_F(WNLiveScoreViewTest, ScoreAndStateByStatus) {
    struct Case {
        int liveStatus;
        std::string home, away;
        const char* score;
        const char* state;
    };
    const std::vector<Case> cases = {
        {Match::kLive, "2", "1", "2 - 1", "比赛中"},
        {Match::kEnded, "03", "1", "3 - 1", "已结束"},
        {Match::kLiveAgain, "0", "4", "0 - 4", "已结束"},  // keeps the text of the match before
        {Match::kNotStarted, "2", "1", "VS", "未开始"},
        {Match::kLive, "", "5", "0 - 5", "比赛中"},
        // A score with its shoot-out shows the goals before it.
        {Match::kEnded, "2(4)", " 2(3)", "2 - 2", "已结束"},
        {Match::kLive, "abc", "1-0", "0 - 1", "比赛中"},
        // Scores that cannot be counts are missing ones.
        {Match::kLive, "-7", "-7(2)", "0 - 0", "比赛中"},
        {Match::kEnded, "18446744073709551616", "3", "0 - 3", "已结束"},
    };
    EXPECT_EQ(view->statusLabel()->text(), "比赛中");
    int64_t id = 600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        show(scoreEpisode(++id, c.liveStatus, c.home, c.away));
        EXPECT_EQ(view->scoreLabel()->text(), c.score);
        EXPECT_EQ(view->statusLabel()->text(), c.state);
    }
    auto fresh = std::make_shared<WNLiveScoreView>();
    fresh->refreshMatch(livetest::importMatch(scoreEpisode(++id, Match::kLiveAgain, "1", "1")));
    EXPECT_EQ(fresh->statusLabel()->text(), "比赛中");
}

// Another copy of the same match updates the score only; another match
// takes its title and teams anew.
TEST_F(WNLiveScoreViewTest, SameMatchKeepsItsTitle) {
    json first = scoreEpisode(701, Match::kLive, "1", "0");
    show(first);
    EXPECT_EQ(view->titleLabel()->text(), "英超");
    EXPECT_EQ(view->leftTeamName()->text(), "主队");
    first["cName"] = "新名字";
    first["competitors"][0]["score"] = "2";
    show(first);
    EXPECT_EQ(view->scoreLabel()->text(), "2 - 0");
    EXPECT_EQ(view->titleLabel()->text(), "英超");

    json other = scoreEpisode(702, Match::kLive, "0", "0");
    other.erase("cName");
    show(other);
    EXPECT_EQ(view->titleLabel()->text(), "主队VS客队");
    // A matchId of 0 names no match: the next copy is shown afresh.
    json unnamed = scoreEpisode(703, Match::kLive, "0", "0");
    unnamed["matchId"] = "0";
    show(unnamed);
    unnamed["cName"] = "再来";
    show(unnamed);
    EXPECT_EQ(view->titleLabel()->text(), "再来");
}

TEST_F(WNLiveScoreViewTest, TeamsAtTheSidesAndTheColumnInTheMiddle) {
    livetest::OddScreenSize screen;
    double W = ui::Screen::main().bounds().width();
    double H = ui::Screen::main().bounds().height();
    view->setFrame({0, 0, W, H * 169 / 768});
    show(scoreEpisode(801, Match::kLive, "2", "1"));
    view->layoutIfNeeded();
    auto centreX = [](const ui::Rect& r) { return r.origin.x + r.size.width / 2; };
    ui::Rect leftLogo = view->leftLogo()->frame();
    EXPECT_NEAR(leftLogo.size.width, W * 55 / 1024, 1e-9);
    EXPECT_NEAR(leftLogo.size.height, W * 55 / 1024, 1e-9);
    EXPECT_NEAR(centreX(leftLogo), W * 150.5 / 1024, 1e-9);
    EXPECT_NEAR(centreX(view->rightLogo()->frame()), W - W * 150.5 / 1024, 1e-9);
    EXPECT_NEAR(view->leftTeamName()->frame().origin.y, leftLogo.origin.y + leftLogo.size.height + W * 5 / 1024, 1e-9);
    ui::Rect score = view->scoreLabel()->frame();
    ui::Rect status = view->statusLabel()->frame();
    ui::Rect title = view->titleLabel()->frame();
    EXPECT_NEAR(centreX(score), W / 2, 1e-9);
    EXPECT_NEAR(score.origin.y - (title.origin.y + title.size.height), H * 14 / 768, 1e-9);
    EXPECT_NEAR(status.origin.y - (score.origin.y + score.size.height), H * 9 / 768, 1e-9);
    // The column is centred vertically.
    EXPECT_NEAR(title.origin.y, view->bounds().height() - (status.origin.y + status.size.height), 1e-9);
}

}  // namespace
