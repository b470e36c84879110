#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/Live/WNLiveLikeButton.h"
#include "Classes/Live/WNLiveShadowLabel.h"
#include "Classes/Live/WNLiveUpDownView.h"
#include "Classes/Live/WNLiveUpDownViewDelegate.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/UpDown.h"
#include "analytics/KJAnalytics.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "tests/app/Live/SupportTestSupport.h"
#include "tests/app/PictureInk.h"

namespace {

using nlohmann::json;
using supporttest::supportEpisode;

// Remembers teams per match as the panel would and records the votes.
struct RememberingDelegate : WNLiveUpDownViewDelegate {
    std::map<std::string, std::string> remembered;
    std::vector<std::string> likes;
    void liveUpDownViewLikeAction(const std::string& teamId) override { likes.push_back(teamId); }
    std::optional<std::string> readLikeDateWithMatchId(const std::string& matchId) override {
        auto found = remembered.find(matchId);
        return found == remembered.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
};

std::shared_ptr<UpDown> answerOf(const std::string& matchId, std::vector<std::pair<int64_t, int64_t>> votes) {
    auto answer = std::make_shared<UpDown>();
    answer->matchId = matchId;
    for (auto [team, count] : votes) answer->competitors.push_back(Vote{team, count});
    return answer;
}

std::string titles(const WNLiveUpDownView& view) {
    return view.leftLikeBtn()->titleForState(ui::ControlState::Normal) + "/" +
           view.rightLikeBtn()->titleForState(ui::ControlState::Normal);
}

// "hidden", or "<selected|free>,<locked|open>" for each button.
std::string buttonStates(const WNLiveUpDownView& view) {
    auto state = [](const WNLiveLikeButton& button) -> std::string {
        if (button.isHidden()) return "hidden";
        return std::string(button.isSelected() ? "selected" : "free") + "," +
               (button.isUserInteractionEnabled() ? "open" : "locked");
    };
    return state(*view.leftLikeBtn()) + " " + state(*view.rightLikeBtn());
}

class WNLiveUpDownViewTest : public livetest::LiveStoreTest {
protected:
    void SetUp() override {
        LiveStoreTest::SetUp();
        KJAnalytics::registerProvider(events);
        view->setFrame({0, 0, ui::Screen::main().bounds().size.width, ui::hScale(169)});
        view->setDelegate(delegate);
    }
    std::shared_ptr<Match> show(const json& episode) {
        auto match = livetest::importMatch(episode);
        view->refreshMatch(match);
        return match;
    }

    livetest::OddScreenSize screen;
    std::shared_ptr<supporttest::EventRecorder> events = std::make_shared<supporttest::EventRecorder>();
    std::shared_ptr<RememberingDelegate> delegate = std::make_shared<RememberingDelegate>();
    std::shared_ptr<WNLiveUpDownView> view = ui::make<WNLiveUpDownView>();
};

// Shares in percent from the counts, left truncated in floating point and
// right making 100; an id of neither team counts for the right side.
TEST(WNLiveUpDownViewPercents, FromTheCounts) {
    struct Case {
        std::vector<std::pair<int64_t, int64_t>> votes;  // (team, count); team 1 is the left one
        int64_t left, right;
    };
    const std::vector<Case> cases = {
        {{{1, 1}, {2, 2}}, 33, 67},
        {{{1, 2}, {2, 1}}, 66, 34},
        {{{1, 29}, {2, 71}}, 28, 72},
        {{{1, 0}, {2, 0}}, 50, 50},
        {{{1, 5}, {2, 0}}, 100, 0},
        {{{1, 0}, {2, 5}}, 0, 100},
        {{}, 50, 50},
        {{{2, 3}, {1, 1}}, 25, 75},
        {{{1, 1}, {99, 3}}, 25, 75},
        {{{1, 1}, {2, 1}, {3, 2}}, 33, 67},
    };
    for (const Case& c : cases) {
        auto answer = answerOf("1", c.votes);
        EXPECT_EQ(WNLiveUpDownView::supportPercents(*answer, 1), std::make_pair(c.left, c.right))
            << testing::PrintToString(c.votes);
    }
}

// An answer reaches the titles only for the match shown.
TEST_F(WNLiveUpDownViewTest, AnswersOfTheMatchShownSetTheTitles) {
    show(supportEpisode(7, Match::kNotStarted));
    view->setUpDown(answerOf("7", {{71, 1}, {72, 2}}));
    EXPECT_EQ(titles(*view), "33/67");
    view->setUpDown(answerOf("8", {{71, 5}, {72, 0}}));
    view->setUpDown(answerOf("", {{71, 5}, {72, 0}}));
    auto noId = answerOf("7", {{71, 5}});
    noId->matchId.reset();
    view->setUpDown(noId);
    EXPECT_EQ(titles(*view), "33/67");
    view->setUpDown(answerOf("7", {{71, 5}, {72, 0}}));
    EXPECT_EQ(titles(*view), "100/0");

    // A reload of the same match keeps everything; another match is new.
    json reloaded = supportEpisode(7, Match::kNotStarted);
    reloaded["cName"] = "西甲";
    show(reloaded);
    EXPECT_EQ(titles(*view), "100/0");
    EXPECT_EQ(view->titleLabel()->text(), "英超");
    json other = supportEpisode(8, Match::kNotStarted);
    other["cName"] = "";
    show(other);
    EXPECT_EQ(view->titleLabel()->text(), "主队VS客队");
    EXPECT_EQ(view->dataLabel()->text(), "12月14日");
    EXPECT_EQ(view->timeLabel()->text(), "20:00 开始");

    // A view without a match takes no answer.
    auto empty = ui::make<WNLiveUpDownView>();
    empty->setUpDown(answerOf("7", {{71, 1}}));
    EXPECT_FALSE(empty->upDown());
}

// The buttons by the kind and state of each new match and what the
// delegate remembers for it.
TEST_F(WNLiveUpDownViewTest, ButtonStatesByMatch) {
    delegate->remembered = {{"3", "31"}, {"4", "42"}, {"5", "31"}, {"6", "61"}};
    struct Case {
        json episode;
        std::string states;
    };
    json unknownKind = supportEpisode(9, Match::kNotStarted);
    unknownKind.erase("isVs");
    const std::vector<Case> cases = {
        {supportEpisode(1, Match::kNotStarted, false), "hidden hidden"},
        {supportEpisode(2, Match::kNotStarted), "free,open free,open"},
        {supportEpisode(3, Match::kNotStarted), "selected,locked free,locked"},
        {supportEpisode(4, Match::kNotStarted), "free,locked selected,locked"},
        {supportEpisode(5, Match::kNotStarted), "free,open free,open"},  // another match's team
        {supportEpisode(6, Match::kLive), "hidden hidden"},
        {supportEpisode(10, Match::kLiveAgain), "hidden hidden"},
        {supportEpisode(11, Match::kEnded), "free,open free,open"},
        {unknownKind, "free,open free,open"},  // left as they were
    };
    for (const Case& c : cases) {
        show(c.episode);
        EXPECT_EQ(buttonStates(*view), c.states) << c.episode["id"];
    }
    // A match in progress rebuilds the hidden buttons' lock from the file too.
    show(supportEpisode(6, Match::kLive));
    EXPECT_TRUE(view->leftLikeBtn()->isSelected());
    EXPECT_FALSE(view->leftLikeBtn()->isUserInteractionEnabled());
}

// A tap selects, locks and votes once, with its analytics event; locked
// buttons take no tap; a failed vote brings back what is remembered.
TEST_F(WNLiveUpDownViewTest, TapVotesOnceAndFailureRestores) {
    auto window = std::make_shared<ui::Window>(ui::Window::screenBounds());
    window->addSubview(view);
    window->makeKeyAndVisible();
    ui::TouchSimulator touches(window);
    auto tapOn = [&](const std::shared_ptr<WNLiveLikeButton>& button) {
        window->layoutIfNeeded();
        ui::Rect r = button->convertRectTo(button->bounds(), nullptr);
        touches.tap({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
    };

    show(supportEpisode(2, Match::kNotStarted));
    tapOn(view->rightLikeBtn());
    EXPECT_EQ(buttonStates(*view), "free,locked selected,locked");
    tapOn(view->leftLikeBtn());
    tapOn(view->rightLikeBtn());
    EXPECT_EQ(delegate->likes, std::vector<std::string>{"22"});
    EXPECT_EQ(events->identifiers, std::vector<std::string>{"app.beforematch_support"});

    view->likeSendFailed();
    EXPECT_EQ(buttonStates(*view), "free,open free,open");
    delegate->remembered["2"] = "21";
    view->likeSendFailed();
    EXPECT_EQ(buttonStates(*view), "selected,locked free,locked");
    tapOn(view->rightLikeBtn());
    EXPECT_EQ(delegate->likes.size(), 1u);

    // Without a delegate nothing is remembered: the buttons stay locked, and
    // a tap that gets through still counts for analytics.
    auto lone = ui::make<WNLiveUpDownView>();
    lone->refreshMatch(livetest::importMatch(supportEpisode(3, Match::kNotStarted)));
    EXPECT_EQ(buttonStates(*lone), "free,locked free,locked");
    lone->likeBtnDidClick(*lone->leftLikeBtn());
    EXPECT_TRUE(lone->leftLikeBtn()->isSelected());
    EXPECT_EQ(events->identifiers.size(), 2u);
}

// Buttons, names, logos and the text column where the layout puts them,
// on a screen whose width and height scale differently.
TEST_F(WNLiveUpDownViewTest, LayoutOfTheHeader) {
    using ui::hScale;
    using ui::wScale;
    json long_title = supportEpisode(2, Match::kNotStarted);
    long_title["cName"] = "欧洲冠军联赛小组赛第六轮焦点之战";
    show(long_title);
    view->layoutIfNeeded();
    double width = view->bounds().size.width, height = view->bounds().size.height;
    ui::Rect left = view->leftLikeBtn()->frame(), right = view->rightLikeBtn()->frame();
    EXPECT_EQ(left, (ui::Rect{wScale(99), height - hScale(19) - 46, 103, 46}));
    EXPECT_EQ(right, (ui::Rect{width - wScale(99) - 103, height - hScale(19) - 46, 103, 46}));
    ui::Size name = ui::TextMeasurer::measure("我是占位符我是占位符", ui::Font::systemFont(15));
    ui::Rect leftName = view->leftTeamName()->frame(), leftLogo = view->leftLogo()->frame();
    EXPECT_EQ(leftName.size, name);
    EXPECT_NEAR(leftName.origin.x + name.width / 2, left.origin.x + 51.5, 1e-9);
    EXPECT_NEAR(leftName.origin.y + name.height, left.origin.y - hScale(7), 1e-9);
    EXPECT_EQ(leftLogo.size, (ui::Size{wScale(55), wScale(55)}));
    EXPECT_NEAR(leftLogo.origin.y + wScale(55), leftName.origin.y - wScale(5), 1e-9);
    EXPECT_NEAR(leftLogo.origin.x + wScale(55) / 2, left.origin.x + 51.5, 1e-9);

    ui::Rect title = view->titleLabel()->frame(), date = view->dataLabel()->frame(), time = view->timeLabel()->frame();
    EXPECT_LE(title.size.width, wScale(200));
    EXPECT_GT(title.size.height, date.size.height * 1.5);  // wrapped
    EXPECT_NEAR(date.origin.y, title.origin.y + title.size.height + hScale(5), 1e-9);
    EXPECT_NEAR(time.origin.y, date.origin.y + date.size.height + hScale(5), 1e-9);
    EXPECT_NEAR(title.origin.y + (time.origin.y + time.size.height - title.origin.y) / 2, height / 2, 1e-9);
    for (const ui::Rect& r : {title, date, time}) EXPECT_NEAR(r.origin.x + r.size.width / 2, width / 2, 1e-9);

    // One side only: no buttons, no logos, the title on one line; a match
    // in progress: names and logos centred in the header.
    json single = supportEpisode(3, Match::kNotStarted, false);
    single["cName"] = long_title["cName"];
    show(single);
    view->layoutIfNeeded();
    EXPECT_EQ(view->leftLikeBtn()->frame().size.height, 0);
    EXPECT_NEAR(view->titleLabel()->frame().size.height, date.size.height * 22 / 20, date.size.height * 0.2);
    show(supportEpisode(4, Match::kLive));
    view->layoutIfNeeded();
    leftName = view->leftTeamName()->frame();
    leftLogo = view->leftLogo()->frame();
    EXPECT_NEAR((leftLogo.origin.y + leftName.origin.y + leftName.size.height) / 2, height / 2, 1e-9);
}

// Drawn before kick-off over the sport's picture: each pad shows its number
// and "%" light on a dark pad, in the middle of its height and of the room
// beside its icon, wholly inside the pad.
TEST_F(WNLiveUpDownViewTest, PadsShowTheirSharesReadablyInTheirMiddle) {
    json episode = supportEpisode(7, Match::kNotStarted);
    episode["gameFName"] = "足球";
    show(episode);
    view->setUpDown(answerOf("7", {{71, 1}, {72, 2}}));
    view->layoutIfNeeded();
    ASSERT_EQ(titles(*view), "33/67");
    auto picture = ui::ViewRenderer::imageOfView(*view, {.opaque = true});
    ASSERT_TRUE(picture && picture->bitmap());
    const ui::Bitmap& pixels = *picture->bitmap();
    auto light = [](ui::Rgba p) { return p.red > 225 && p.green > 225 && p.blue > 225; };
    const double icon = ui::Image::named("live_btn_support_right_press")->size().width;
    for (const auto& button : {view->leftLikeBtn(), view->rightLikeBtn()}) {
        SCOPED_TRACE(button->isLeft() ? "left" : "right");
        ui::Rect pad = button->frame();
        auto text = apptest::inkIn(pixels, pad, light);
        ASSERT_GT(text.count, 20) << "the number shows";
        EXPECT_LT(text.width(), pad.width() / 2) << "only the number and its sign are light";
        EXPECT_NEAR(text.centreY(), pad.midY(), 5);
        double roomLeft = button->isLeft() ? pad.minX() + ui::wScale(5) + icon : pad.minX();
        double roomRight = button->isLeft() ? pad.maxX() : pad.maxX() - ui::wScale(5) - icon;
        EXPECT_NEAR(text.centreX(), (roomLeft + roomRight) / 2, 5);
        EXPECT_GE(text.left, roomLeft);
        EXPECT_LE(text.right, roomRight);
        // The pad beside the sign is dark enough for light text.
        ui::Rgba beside = pixels.pixelAt(static_cast<int>(button->isLeft() ? pad.maxX() - 4 : pad.minX() + 4),
                                         static_cast<int>(pad.midY()));
        EXPECT_LT(beside.red + beside.green + beside.blue, 3 * 150);
    }
}

}  // namespace
