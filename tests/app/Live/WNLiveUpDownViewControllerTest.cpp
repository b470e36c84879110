#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Classes/Live/WNLiveLikeButton.h"
#include "Classes/Live/WNLiveScoreView.h"
#include "Classes/Live/WNLiveUpDownView.h"
#include "Classes/Live/WNLiveUpDownViewController.h"
#include "NetworkService/API/WNUpDownAPI.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/UpDown.h"
#include "platform/foundation/PlistSerialization.h"
#include "platform/net/ServiceHosts.h"
#include "platform/ui/View.h"
#include "tests/app/Live/SupportTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using nlohmann::json;
using supporttest::supportEpisode;

constexpr const char* kSupportPath = "/user/v1/updown/";

// The liked-match file as Python's plistlib reads it (null when missing).
json likedMatchesByPython() {
    std::string output;
    std::string script =
        "import json, plistlib, sys\n"
        "print(json.dumps(plistlib.load(open(sys.argv[1], 'rb'))))";
    auto file = WNLiveUpDownViewController::likedMatchPath();
    if (!std::filesystem::exists(file)) return nullptr;
    EXPECT_EQ(testsupport::runCommand("python3 -c \"" + script + "\" '" + file.string() + "'", &output), 0);
    return json::parse(output);
}

class WNLiveUpDownViewControllerTest : public supporttest::DemoServiceTest {
protected:
    void SetUp() override {
        DemoServiceTest::SetUp();
        std::filesystem::remove(WNLiveUpDownViewController::likedMatchPath());
    }
    void TearDown() override {
        std::filesystem::remove(WNLiveUpDownViewController::likedMatchPath());
        DemoServiceTest::TearDown();
    }
    // A match of the demo schedule: 60203 (1 : 2 supporters, teams 505 and
    // 506), 60205 (29 : 71) and 60301 (5 : 0) have not started.
    std::shared_ptr<Match> demoMatch(const std::string& matchId, int liveStatus, bool isVs = true) {
        json episode = supportEpisode(std::stoll(matchId), liveStatus, isVs);
        int64_t home = std::stoll(matchId) == 60203 ? 505 : std::stoll(matchId) == 60205 ? 507 : 509;
        episode["competitors"][0]["teamId"] = home;
        episode["competitors"][1]["teamId"] = home + 1;
        return livetest::importMatch(episode);
    }
    std::string front() const {
        const auto& views = panel->view()->subviews();
        if (views.empty()) return "";
        if (views.back() == std::static_pointer_cast<ui::View>(panel->upDownView())) return "support";
        if (views.back() == std::static_pointer_cast<ui::View>(panel->scoreView())) return "score";
        return "other";
    }
    size_t supportRequests() const { return loggedCount(kSupportPath); }
    bool supportRequestsBecome(size_t count) {
        return livetest::runUntil([&] { return supportRequests() == count; });
    }
    bool remembers(const std::string& matchId, const std::string& teamId) {
        return livetest::runUntil([&] { return panel->readLikeDateWithMatchId(matchId) == teamId; });
    }
    std::string titles() const {
        auto view = panel->upDownView();
        return view->leftLikeBtn()->titleForState(ui::ControlState::Normal) + "/" +
               view->rightLikeBtn()->titleForState(ui::ControlState::Normal);
    }
    bool titlesBecome(const std::string& expected) {
        return livetest::runUntil([&] { return titles() == expected; });
    }

    std::shared_ptr<WNLiveUpDownViewController> panel = std::make_shared<WNLiveUpDownViewController>();
};

// The view in front, and the reads, by the match's state and kind.
TEST_F(WNLiveUpDownViewControllerTest, ViewInFrontAndReadsByMatch) {
    panel->loadViewIfNeeded();
    EXPECT_EQ(front(), "score");
    struct Case {
        int liveStatus;
        bool isVs;
        std::string front;
        size_t reads;
    };
    const std::vector<Case> cases = {
        {Match::kNotStarted, true, "support", 1}, {Match::kNotStarted, false, "support", 0},
        {Match::kLive, true, "score", 0},         {Match::kEnded, true, "score", 0},
        {Match::kLiveAgain, false, "support", 0}, {Match::kEnded, false, "support", 0},
    };
    size_t reads = 0;
    for (const Case& c : cases) {
        auto match = demoMatch("60205", c.liveStatus, c.isVs);
        panel->setMatch(match);
        reads += c.reads;
        SCOPED_TRACE(std::to_string(c.liveStatus) + (c.isVs ? " vs" : ""));
        EXPECT_EQ(front(), c.front);
        if (c.front == "score")
            EXPECT_EQ(panel->scoreView()->match(), match);
        else
            EXPECT_EQ(panel->upDownView()->match(), match);
        if (c.reads) {
            EXPECT_TRUE(titlesBecome("28/72"));
        }
        EXPECT_TRUE(supportRequestsBecome(reads));
    }
    // Each appearance reads again, for a coming match with two sides only.
    panel->setMatch(demoMatch("60301", Match::kNotStarted));
    EXPECT_TRUE(titlesBecome("100/0"));
    panel->beginAppearanceTransition(true, false);
    panel->endAppearanceTransition();
    EXPECT_TRUE(supportRequestsBecome(reads + 2));
    json logged = loggedRequestsTo(kSupportPath);
    EXPECT_EQ(logged.back()[1], (json{{"matchId", "60301"}, {"type", "1"}, {"caller", "1014"}}));
}

// An accepted vote shows the new counts and is written down as
// {matchId: teamId} texts; a vote for another match adds an entry.
TEST_F(WNLiveUpDownViewControllerTest, AcceptedVotesAreRemembered) {
    panel->setMatch(demoMatch("60203", Match::kNotStarted));
    ASSERT_TRUE(titlesBecome("33/67"));
    panel->upDownView()->likeBtnDidClick(*panel->upDownView()->leftLikeBtn());
    EXPECT_TRUE(titlesBecome("50/50"));
    ASSERT_TRUE(remembers("60203", "505"));
    EXPECT_EQ(likedMatchesByPython(), (json{{"60203", "505"}}));

    panel->setMatch(demoMatch("60205", Match::kNotStarted));
    ASSERT_TRUE(titlesBecome("28/72"));
    panel->upDownView()->likeBtnDidClick(*panel->upDownView()->rightLikeBtn());
    ASSERT_TRUE(remembers("60205", "508"));
    EXPECT_EQ(titles(), "28/72");  // 29 : 72
    EXPECT_EQ(likedMatchesByPython(), (json{{"60203", "505"}, {"60205", "508"}}));

    // A panel made later (as after a restart) shows the remembered side, locked.
    auto later = std::make_shared<WNLiveUpDownViewController>();
    later->setMatch(demoMatch("60203", Match::kNotStarted));
    EXPECT_TRUE(later->upDownView()->leftLikeBtn()->isSelected());
    EXPECT_FALSE(later->upDownView()->rightLikeBtn()->isUserInteractionEnabled());
    EXPECT_EQ(later->readLikeDateWithMatchId("60205"), "508");
    EXPECT_EQ(later->readLikeDateWithMatchId("1"), std::nullopt);
}

// A vote whose answer comes after the page moved on is recorded for the
// match it was sent for.
TEST_F(WNLiveUpDownViewControllerTest, LateAnswerKeepsTheVotedMatch) {
    panel->setMatch(demoMatch("60203", Match::kNotStarted));
    panel->liveUpDownViewLikeAction("506");
    panel->setMatch(demoMatch("60301", Match::kNotStarted));
    panel->sendUpDownAPI();  // takes the match shown now
    ASSERT_TRUE(remembers("60203", "506"));
    EXPECT_EQ(likedMatchesByPython(), (json{{"60203", "506"}}));
    EXPECT_TRUE(titlesBecome("100/0"));  // the other match's answer was not applied
}

// A vote that fails records nothing and unlocks the buttons again, unless
// an earlier vote for the match is on file; a broken file counts as empty.
TEST_F(WNLiveUpDownViewControllerTest, FailedVoteRestoresFromTheFile) {
    testsupport::writeFile(WNLiveUpDownViewController::likedMatchPath(), "not a property list");
    EXPECT_EQ(panel->readLikeDateWithMatchId("60203"), std::nullopt);
    net::ServiceHosts::shared().set(net::ServiceHost::User, "http://127.0.0.1:1");
    panel->setMatch(demoMatch("60203", Match::kNotStarted));
    auto view = panel->upDownView();
    view->likeBtnDidClick(*view->leftLikeBtn());
    EXPECT_FALSE(view->rightLikeBtn()->isUserInteractionEnabled());
    ASSERT_TRUE(livetest::runUntil([&] { return view->rightLikeBtn()->isUserInteractionEnabled(); }));
    EXPECT_FALSE(view->leftLikeBtn()->isSelected());
    EXPECT_EQ(testsupport::readFile(WNLiveUpDownViewController::likedMatchPath()), "not a property list");

    panel->saveLikeDateTeamId("506", "60203");
    EXPECT_EQ(likedMatchesByPython(), (json{{"60203", "506"}}));
    view->likeBtnDidClick(*view->leftLikeBtn());
    EXPECT_TRUE(view->leftLikeBtn()->isSelected());
    ASSERT_TRUE(livetest::runUntil([&] { return view->rightLikeBtn()->isSelected(); }));
    EXPECT_FALSE(view->leftLikeBtn()->isSelected());
    EXPECT_TRUE(view->rightLikeBtn()->isSelected());
    EXPECT_FALSE(view->leftLikeBtn()->isUserInteractionEnabled());
    EXPECT_EQ(likedMatchesByPython(), (json{{"60203", "506"}}));
}

}  // namespace
