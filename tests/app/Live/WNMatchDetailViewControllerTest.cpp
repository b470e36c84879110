// The match page against a loopback service: its tabs and layouts per kind
// of match, the detail request, the stand-alone page, the play requests it
// builds and the first-play cover, and the chat room's hand-off.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Classes/Chat/API/WNChatHistoryRequest.h"
#include "Classes/Chat/Model/WNChatMessage.h"
#include "Classes/Chat/WNChatLoginAlertView.h"
#include "Classes/Chat/WNChatViewController.h"
#include "Classes/Comment/WNLiveCommentViewController.h"
#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewController.h"
#include "Classes/Live/WNLiveActionViewController.h"
#include "Classes/Live/WNLiveDetailNullView.h"
#include "Classes/Live/WNLiveHallController.h"
#include "Classes/Live/WNLivePlayerNullView.h"
#include "Classes/Live/WNLiveTextViewController.h"
#include "Classes/Live/WNLiveUpDownViewController.h"
#include "Classes/Live/WNMatchDetailViewController.h"
#include "Classes/Mine/Controller/Login/WNLoginViewController.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/Team.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "QMMediaPlayerKit/Classes/UI/WNBubbletModel.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpTask.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "tests/app/Live/MatchPageTestSupport.h"
#include "tests/app/Live/SupportTestSupport.h"
#include "tests/app/PictureInk.h"
#include "tests/app/TestAppState.h"

namespace {

using livetest::endedEpisode;
using livetest::liveEpisode;
using livetest::runUntil;

double W() { return ui::Screen::main().size().width; }
double H() { return ui::Screen::main().size().height; }

class WNMatchDetailViewControllerTest : public livetest::MatchPageTest {
protected:
    ui::Rect frameOf(const std::shared_ptr<ui::View>& view) const {
        return view->convertRectTo(view->bounds(), page->view().get());
    }
    std::vector<std::string> tabTitles() const { return page->magicController()->magicView()->catNames(); }
};

// Each kind of match: its tabs (the first selected, also after another tab
// was chosen for the match before), and what holds the top of the page.
TEST_F(WNMatchDetailViewControllerTest, TabsAndLayoutFollowTheKindOfMatch) {
    struct Case {
        const char* name;
        nlohmann::json episode;
        std::vector<std::string> tabs;
        WNMatchLayoutStyle style;
    };
    auto football = endedEpisode(9101, "v1", "");
    football["gameFName"] = "足球";
    auto nba = liveEpisode(9102, "l1");
    nba["cName"] = "NBA";
    auto lowerNba = livetest::episode(9103, "20260101", "2000", 0);
    lowerNba["cName"] = "nba";
    auto liveWithoutStreams = livetest::episode(9104, "20260101", "2000", 1);
    liveWithoutStreams["isLive"] = true;
    auto endedWithoutVideo = endedEpisode(9105, "", "");
    endedWithoutVideo["imageUrls"] = {{"960*540", "http://127.0.0.1:9/end.jpg"}};
    auto offTheAir = liveEpisode(9106, "l6", false);
    std::vector<Case> cases{
        {"football, highlights", football, {"详情", "阵容", "新闻"}, WNMatchLayoutStyleNormal},
        {"NBA, live", nba, {"图文", "新闻"}, WNMatchLayoutStyleNormal},
        {"nba, not started", lowerNba, {"详情", "新闻"}, WNMatchLayoutStyleUnStart},
        {"live without streams", liveWithoutStreams, {"详情", "新闻"}, WNMatchLayoutStyleUnStart},
        {"live, off the air", offTheAir, {"详情", "新闻"}, WNMatchLayoutStyleUnStart},
        {"ended without video", endedWithoutVideo, {"详情", "新闻"}, WNMatchLayoutStyleEnded},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page->magicController()->magicView()->switchToPage(1, false);
        show(c.episode);
        EXPECT_EQ(page->menuList(), c.tabs);
        EXPECT_EQ(tabTitles(), c.tabs);
        EXPECT_EQ(page->magicController()->magicView()->currentIndex(), 0);
        EXPECT_EQ(page->layoutStyle(), c.style);
        auto tabs = page->magicController()->view();
        if (c.style == WNMatchLayoutStyleUnStart) {
            EXPECT_TRUE(isShown(page->upDownViewController()->view()));
            EXPECT_FALSE(isShown(page->playerBackground()));
            EXPECT_DOUBLE_EQ(frameOf(page->upDownViewController()->view()).height(), 169);
            EXPECT_DOUBLE_EQ(frameOf(tabs).minY(), 169);
        } else {
            EXPECT_FALSE(isShown(page->upDownViewController()->view()));
            EXPECT_TRUE(isShown(page->playerBackground()));
            EXPECT_NEAR(frameOf(page->playerBackground()).height(), H() * 323 / 768, 0.01);
            EXPECT_NEAR(frameOf(tabs).minY(), H() * 323 / 768, 0.01);
        }
        bool ended = c.style == WNMatchLayoutStyleEnded;
        EXPECT_EQ(isShown(page->matchEndView()), ended);
        EXPECT_EQ(isShown(page->mediaViewController()->view()), !ended && c.style == WNMatchLayoutStyleNormal);
        // With translation off the video area and the tabs reach the right edge.
        EXPECT_DOUBLE_EQ(frameOf(tabs).maxX(), page->view()->bounds().width());
    }
    EXPECT_EQ(host.targets("/sms/ipad/v1/episodes/9101"),
              std::vector<std::string>{"/sms/ipad/v1/episodes/9101?caller=1014"});
    EXPECT_TRUE(
        std::dynamic_pointer_cast<WNLiveActionViewController>(page->magicController()->viewControllerWithIndex(0)));
}

// Translation mode leaves the right pane (359w) uncovered and tells the
// host; the restore button and the translation button switch it back.
TEST_F(WNMatchDetailViewControllerTest, TranslationUncoversTheRightPane) {
    open();
    show(endedEpisode(9201, "v1", ""));
    double pane = W() * 359 / 1024;
    page->translationButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    window->layoutIfNeeded();
    EXPECT_TRUE(page->isTranslated());
    EXPECT_TRUE(page->translationButton()->isSelected());
    EXPECT_NEAR(frameOf(page->playerBackground()).maxX(), page->view()->bounds().width() - pane, 0.01);
    EXPECT_NEAR(frameOf(page->commentViewController()->view()).width(), pane, 0.01);
    // The pointer to the pane is a triangle filling its small place, not a speck.
    auto arrow = ui::ViewRenderer::imageOfView(*page->arrowImageView(), {.scale = 2});
    ASSERT_TRUE(arrow && arrow->bitmap());
    const ui::Bitmap& pixels = *arrow->bitmap();
    auto ink = apptest::inkIn(pixels, [](ui::Rgba pixel) { return pixel.alpha >= 128; });
    EXPECT_GT(ink.count, pixels.width() * pixels.height() / 3);
    EXPECT_GE(ink.height(), pixels.height() * 4 / 5);
    page->restoreButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    window->layoutIfNeeded();
    EXPECT_FALSE(page->isTranslated());
    EXPECT_DOUBLE_EQ(frameOf(page->playerBackground()).maxX(), page->view()->bounds().width());
}

// Opened by id: a white board with the loading indicator, then the match
// loaded twice (the second time refreshing), for good in translation mode.
TEST_F(WNMatchDetailViewControllerTest, StandAlonePageLoadsItsMatchByIdAndStaysTranslated) {
    host.serveEpisode(endedEpisode(9301, "v1", ""));
    open(true, "9301");
    EXPECT_TRUE(page->failedView()->isWhiteboard());
    EXPECT_TRUE(isShown(page->failedView()));
    ASSERT_TRUE(runUntil([&] { return host.targets("/sms/ipad/v1/episodes/9301").size() == 2 && detailAnswered(); }));
    window->layoutIfNeeded();
    ASSERT_TRUE(page->match());
    EXPECT_EQ(page->match()->programId(), 9301);
    EXPECT_FALSE(isShown(page->failedView()));
    EXPECT_TRUE(page->isTranslated());
    EXPECT_FALSE(page->translationButton()->isUserInteractionEnabled());
    EXPECT_EQ(page->restoreButton()->alpha(), 0);
    double pane = W() * 449 / 1024;
    EXPECT_NEAR(page->commentViewController()->contentWidth(), pane, 0.01);
    EXPECT_NEAR(frameOf(page->playerBackground()).maxX(), page->view()->bounds().width() - pane, 0.01);
    page->translationAction();
    EXPECT_TRUE(page->isTranslated()) << "a stand-alone page cannot leave translation mode";
}

// The play request of each kind of match, and none for a match with nothing to play.
TEST_F(WNMatchDetailViewControllerTest, PlayRequestOfEachKindOfMatch) {
    struct Case {
        const char* name;
        nlohmann::json episode;
        std::optional<std::string> identifier;
        QMMediaStreamType type;
        std::string episodeId;
    };
    std::vector<Case> cases{
        {"live", liveEpisode(9401, "live-a"), "live-a", QMMediaStreamTypeLive, "9401"},
        {"ended with highlights", endedEpisode(9402, "vid-b", "rec-b"), "vid-b", QMMediaStreamTypeVOD, ""},
        {"ended with a recording only", endedEpisode(9403, "", "rec-c"), "rec-c", QMMediaStreamTypeVOD, ""},
        {"live but off the air", liveEpisode(9404, "live-d", false), std::nullopt, 0, ""},
        {"not started", livetest::episode(9405, "20260101", "2000", 0), std::nullopt, 0, ""},
        {"ended without video", endedEpisode(9406, "", ""), std::nullopt, 0, ""},
    };
    application->setIsAutoPlay(true);  // no first-play cover on this page
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.episode);
        auto request = page->request();
        EXPECT_EQ(page->currentPlayerId, c.identifier);
        if (!c.identifier) {
            EXPECT_FALSE(request);
            continue;
        }
        ASSERT_TRUE(request);
        EXPECT_EQ(request->identifier, *c.identifier);
        EXPECT_EQ(request->type, c.type);
        EXPECT_EQ(page->currentMediaType, c.type);
        EXPECT_EQ(request->episodeid, c.episodeId);
        EXPECT_EQ(request->resourceName, "主队VS客队");
        EXPECT_EQ(page->mediaViewController()->playRequest(), request) << "started without a cover";
    }
    // The last match had nothing to play; once the service has its recording
    // the next detail answer plays it (the hall keeps the page's stream id).
    host.serveEpisode(endedEpisode(9406, "", "rec-late"));
    page->setMatch(page->match());
    ASSERT_TRUE(runUntil([&] { return detailAnswered() && page->request(); }));
    EXPECT_EQ(page->request()->identifier, "rec-late");
}

// The process's first player waits behind the cover with the match's
// picture until it is tapped; the next match on the page starts by itself.
TEST_F(WNMatchDetailViewControllerTest, FirstPlayerWaitsBehindTheCoverTheNextMatchStartsByItself) {
    open();
    EXPECT_TRUE(application->isAutoPlay());
    show(liveEpisode(9501, "live-first"));
    auto cover = page->displayButton();
    ASSERT_TRUE(cover);
    EXPECT_TRUE(isShown(cover));
    ASSERT_TRUE(page->request());
    EXPECT_FALSE(page->mediaViewController()->playRequest()) << "nothing starts behind the cover";

    cover->playButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_FALSE(page->displayButton());
    EXPECT_FALSE(cover->superview());
    EXPECT_EQ(page->mediaViewController()->playRequest(), page->request());

    show(endedEpisode(9502, "vid-next", ""));
    EXPECT_FALSE(page->displayButton());
    ASSERT_TRUE(page->mediaViewController()->playRequest());
    EXPECT_EQ(page->mediaViewController()->playRequest()->identifier, "vid-next");
}

// A source picked in the details tab stays when the detail answers again;
// the end of the match clears it so the recording is asked next.
TEST_F(WNMatchDetailViewControllerTest, PickedStreamStaysUntilTheMatchEnds) {
    application->setIsAutoPlay(true);
    open();
    auto match = show(liveEpisode(9601, "live-main"));
    auto picked = QMMediaPlayRequest::playRequestWithIdentifier("live-main-2", QMMediaStreamTypeLive, "备用", "");
    page->actionViewStartToPlayWithRequest(picked);
    EXPECT_EQ(page->actionViewGetCurrentPlayerId(), "live-main-2");
    page->setMatch(match);  // the hall page keeps the stream for the same match
    ASSERT_TRUE(runUntil([&] { return detailAnswered(); }));
    EXPECT_EQ(page->currentPlayerId, "live-main-2");

    page->actionViewMatchStateDidChange(match, WNLiveActionViewControllerDelegate::kStateEnded);
    EXPECT_FALSE(page->currentPlayerId);
}

// Leaving the page saves the position and lets the player go; coming back
// makes a new player for the same request. resetPageState forgets the position.
TEST_F(WNMatchDetailViewControllerTest, LeavingAndComingBackRestartsTheSameRequest) {
    application->setIsAutoPlay(true);
    open();
    show(endedEpisode(9701, "vid-a", ""));
    auto player = page->mediaViewController();
    ASSERT_TRUE(player);
    window->setRootViewController(nullptr);
    EXPECT_FALSE(page->mediaViewController());
    EXPECT_TRUE(player->isInvalidate());
    window->setRootViewController(page);
    ASSERT_TRUE(page->mediaViewController());
    EXPECT_NE(page->mediaViewController(), player);
    EXPECT_EQ(page->mediaViewController()->playRequest(), page->request());
    page->resetPageState();
    EXPECT_EQ(page->currentPlaybackTime(), 0);
    EXPECT_EQ(page->layoutStyle(), WNMatchLayoutStyleUnStart);
}

nlohmann::json chatHistory(int64_t start, int64_t end) {
    nlohmann::json room{{"startTime", std::to_string(start)}, {"endTime", std::to_string(end)}, {"roomId", "r1"}};
    nlohmann::json data{{"status", 3}, {"result", {{"roomInfo", room}}}};
    return {{"code", 200}, {"data", data}};
}

// The chat room opens only while its window is open, in front of the
// comments; another match closes it at once; no room id asks for nothing.
TEST_F(WNMatchDetailViewControllerTest, ChatRoomOpensInsideItsWindowAndClosesWithTheMatch) {
    application->setIsAutoPlay(true);
    auto now = static_cast<int64_t>(foundation::Clock::wallSeconds());
    host.answerChatHistory(chatHistory(now - 60, now + 3600));
    open();
    auto withRoom = endedEpisode(9801, "v", "");
    withRoom["chatRoomId"] = "room-1";
    show(withRoom);
    ASSERT_TRUE(runUntil([&] { return page->isValidChatRoom(); }));
    auto chat = page->chatViewController();
    EXPECT_TRUE(chat->isConnected());
    EXPECT_EQ(chat->match(), page->match());
    EXPECT_TRUE(page->mediaViewController()->needsChatroomSwitch());
    EXPECT_EQ(host.targets("/chat/history"), std::vector<std::string>{"/chat/history?roomId=room-1&version=2.0"});
    auto& order = page->view()->subviews();
    auto position = [&](const std::shared_ptr<ui::View>& view) {
        return std::find(order.begin(), order.end(), view) - order.begin();
    };
    EXPECT_GT(position(chat->view()), position(page->commentViewController()->view()));

    page->setMatch(page->match());
    EXPECT_FALSE(page->isValidChatRoom()) << "closed at once, even for the same room";
    EXPECT_FALSE(chat->isConnected());

    host.answerChatHistory(chatHistory(now - 7200, now));
    auto closedRoom = endedEpisode(9802, "v", "");
    closedRoom["chatRoomId"] = "room-2";
    show(closedRoom);
    ASSERT_TRUE(runUntil([&] {
        auto& task = page->historyAPI()->task;
        return page->historyAPI()->chatRoomId() == "room-2" && task && task->isFinished();
    }));
    EXPECT_FALSE(page->isValidChatRoom()) << "a room whose end is now is closed";
    EXPECT_GT(position(page->commentViewController()->view()), position(chat->view()));

    size_t asked = host.targets("/chat/history").size();
    show(endedEpisode(9803, "v", ""));
    EXPECT_EQ(host.targets("/chat/history").size(), asked) << "no room id, no history request";
}

// The chat room's login prompt opens the login sheet over the page; the
// prompt stays when the sheet closes without a login and leaves once the
// user is signed in.
TEST_F(WNMatchDetailViewControllerTest, ChatLoginPromptOpensTheLoginSheet) {
    open();
    auto chat = page->chatViewController();
    chat->checkLoginState();
    ASSERT_TRUE(chat->loginView());
    auto sheetAfterTap = [&] {
        chat->loginView()->loginButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
        return std::dynamic_pointer_cast<WNLoginViewController>(page->presentedViewController());
    };
    auto settleUntil = [&](const std::function<bool()>& done) {
        for (int turn = 0; turn < 100 && !done(); ++turn) {
            runUntil([] { return false; }, 0.01);
            foundation::RunLoop::main().advance(0.1);
        }
        return done();
    };

    auto sheet = sheetAfterTap();
    ASSERT_TRUE(sheet) << "the prompt's button presents the login sheet";
    ASSERT_TRUE(settleUntil([&] { return sheet->isDisplayed(); }));
    sheet->closeAction();
    ASSERT_TRUE(settleUntil([&] { return !page->presentedViewController(); }));
    EXPECT_TRUE(chat->loginView()) << "closed without a login: the prompt stays";

    sheet = sheetAfterTap();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(settleUntil([&] { return sheet->isDisplayed(); }));
    supporttest::signIn("u-chat");
    sheet->closeAction();
    EXPECT_TRUE(settleUntil([&] { return !chat->loginView(); })) << "signed in: the prompt leaves";
    EXPECT_FALSE(page->presentedViewController());
    supporttest::signOut();
}

// A line of the room flies in white at 20 points with its author's side and
// that side's logo; a side of neither team, or none, gets camp "0" and no logo.
TEST_F(WNMatchDetailViewControllerTest, RoomLinesFlyInWhiteWithTheSideAndItsLogo) {
    open();
    auto episode = endedEpisode(9811, "v", "");
    episode["competitors"][0]["teamlogo"] = "http://127.0.0.1/pictures/home.png";
    auto match = show(episode);
    auto home = Team::findTeamWithTeamId(98111);
    ASSERT_TRUE(home);
    ASSERT_FALSE(home->teamlogo().empty());
    struct Case {
        const char* campId;
        const char* camp;
        std::string image;
    };
    int fan = 0;
    for (const Case& c : {Case{"98111", "1", home->teamlogo()}, Case{"98112", "2", ""}, Case{"7", "0", ""},
                          Case{"", "0", ""}, Case{" 98111", "1", home->teamlogo()}, Case{"98112(客)", "2", ""},
                          Case{"客队", "0", ""}, Case{"99999999999999999999", "0", ""}}) {
        nlohmann::json user{{"user_id", "u-fan-" + std::to_string(++fan)}, {"nickname", "球迷"}};
        nlohmann::json line{{"message", "好球"}, {"user", user}};
        if (*c.campId) line["user"]["campId"] = c.campId;
        auto bullet = page->bulletWithMessage(*WNChatMessage::fromJSON(line));
        EXPECT_EQ(bullet->message, "好球");
        EXPECT_EQ(bullet->camp, c.camp) << c.campId;
        EXPECT_EQ(bullet->image, c.image) << c.campId;
        EXPECT_EQ(bullet->textColor, ui::Color::whiteColor());
        EXPECT_EQ(bullet->font.pointSize(), 20);
        EXPECT_FALSE(bullet->isMineBullet);
    }
}

}  // namespace
