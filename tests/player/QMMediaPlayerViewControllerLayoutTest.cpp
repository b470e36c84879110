// The player page's bars and gestures: taps and the six-second auto-hide,
// the host told only in full screen, a decontrolled page, the pickers and
// the bullet input under a tap, pinch, the time-shift hint, the excerpts
// button, the bullet edit button and where the page places its buttons.
#include <gtest/gtest.h>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/UI/PXBulletView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaBulletInputView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerButton.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerCaptionControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerPlaybackControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaQualityPickerView.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "tests/player/PlayerPageTestSupport.h"

namespace {

using foundation::RunLoop;
using Page = QMMediaPlayerViewController;

class PlayerPageLayoutTest : public playerpagetest::PlayerPageTest {
protected:
    // A page shown in a window, so that touches reach it.
    std::shared_ptr<Page> shownPage(int style = Page::kAppearenceStyleHD) {
        auto page = makePage(style);
        window = std::make_shared<ui::Window>(ui::Window::screenBounds());
        window->setRootViewController(page);
        window->makeKeyAndVisible();
        page->view()->layoutIfNeeded();
        return page;
    }
    // One finger's tap on the picture.
    void tap() {
        ui::TouchSimulator fingers(window);
        ASSERT_TRUE(fingers.tap({400, 400}));
        settle();
    }
    // The page's view changes go through the main queue: run what is posted,
    // however long a loaded machine keeps this thread from it.
    static void settle() { RunLoop::main().poll(); }
    static bool panelsShown(const Page& page) {
        return !page.mediaPlayerControlBar()->isHidden() && !page.mediaPlayerNavigationBar()->isHidden();
    }
    static bool panelsHidden(const Page& page) {
        return page.mediaPlayerControlBar()->isHidden() && page.mediaPlayerNavigationBar()->isHidden();
    }
    std::vector<std::string> panelCalls() const {
        std::vector<std::string> result;
        for (const auto& call : host->calls)
            if (call == "willAppear" || call == "didDisappear") result.push_back(call);
        return result;
    }

    std::shared_ptr<ui::Window> window;
};

TEST_F(PlayerPageLayoutTest, TapTogglesThePanelsWhichHideSixSecondsAfterShowing) {
    auto page = shownPage();
    EXPECT_TRUE(panelsShown(*page)) << "they start shown";
    tap();
    EXPECT_TRUE(panelsHidden(*page));
    EXPECT_TRUE(page->hidePlayerControlBar());
    tap();
    EXPECT_TRUE(panelsShown(*page));
    RunLoop::main().advance(Page::kAutoHideInterval - 0.3);
    EXPECT_TRUE(panelsShown(*page));
    RunLoop::main().advance(0.5);
    settle();
    EXPECT_TRUE(panelsHidden(*page)) << "hidden by the timer";
    EXPECT_TRUE(panelCalls().empty()) << "the embedded page tells the host nothing";

    page->transitionToFullScreenModel(true);
    tap();
    RunLoop::main().advance(0.2);
    EXPECT_TRUE(panelsShown(*page));
    EXPECT_FALSE(page->backButton()->isHidden());
    tap();
    EXPECT_TRUE(panelsHidden(*page));
    EXPECT_TRUE(page->backButton()->isHidden());
    EXPECT_TRUE(page->prefersStatusBarHidden());
    EXPECT_EQ(panelCalls(), (std::vector<std::string>{"willAppear", "didDisappear"}));
}

TEST_F(PlayerPageLayoutTest, DecontrolledPageKeepsItsPanelsAwayFromTapsAndTimer) {
    auto page = shownPage();
    page->setIsDecontrolled(true);
    EXPECT_TRUE(panelsHidden(*page));
    EXPECT_TRUE(page->mediaPlayerView()->shouldNotResponseGesture());
    page->handleSingleTapFrom();
    page->showPlaybackControls();
    settle();
    EXPECT_TRUE(panelsHidden(*page));

    page->fireTimer();
    RunLoop::main().advance(Page::kAutoHideInterval + 1);
    settle();
    EXPECT_FALSE(page->hidePlayerControlBar()) << "the timer did nothing";

    page->setIsDecontrolled(false);
    EXPECT_TRUE(panelsShown(*page));
    EXPECT_FALSE(page->mediaPlayerView()->shouldNotResponseGesture());
    page->fireTimer();
    RunLoop::main().advance(Page::kAutoHideInterval + 1);
    settle();
    EXPECT_TRUE(panelsHidden(*page)) << "the timer hides a page in control again";
}

TEST_F(PlayerPageLayoutTest, TapClosesAnOpenPickerAndTogglesOrOnlyCancelsTheBulletInput) {
    auto page = shownPage();
    page->startToPlay(request("v-5", QMMediaStreamTypeVOD));
    // The player's item lays the page out again when it arrives: the picker opens after that.
    ASSERT_TRUE(waitForItem(*page)) << engineLog();
    page->showQualityPicker();
    settle();
    ASSERT_TRUE(page->qualityPickerView());
    EXPECT_FALSE(page->qualityPickerView()->isHidden());
    EXPECT_TRUE(panelsHidden(*page)) << "the picker takes the panels' place";
    RunLoop::main().advance(Page::kPickerSlideDuration);
    EXPECT_EQ(page->qualityPickerView()->frame().maxX(), page->view()->bounds().size.width);

    tap();
    RunLoop::main().advance(Page::kPickerSlideDuration);
    settle();
    EXPECT_TRUE(page->qualityPickerView()->isHidden());
    EXPECT_TRUE(panelsShown(*page)) << "the same tap toggles the panels";

    page->bulletInputView()->setHidden(false);
    tap();
    EXPECT_TRUE(page->bulletInputView()->isHidden());
    EXPECT_TRUE(panelsShown(*page)) << "cancelling the input is all that tap does";
}

TEST_F(PlayerPageLayoutTest, PinchAsksForFullScreenInTheHDStyleOnly) {
    struct Case {
        bool fullScreen;
        double from;
        double to;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases{
        {false, 100, 60, {"fullScreen 1"}},
        {false, 60, 100, {"fullScreen 1"}},
        {true, 100, 60, {"fullScreen 0"}},
        {true, 60, 100, {}},
    };
    for (const auto& c : cases) {
        auto page = shownPage();
        page->transitionToFullScreenModel(c.fullScreen);
        host->calls.clear();
        ui::TouchSimulator fingers(window);
        fingers.pinch({500, 380}, c.from, c.to);
        settle();
        std::vector<std::string> fullScreenCalls;
        for (const auto& call : host->calls)
            if (call.rfind("fullScreen", 0) == 0) fullScreenCalls.push_back(call);
        EXPECT_EQ(fullScreenCalls, c.calls) << c.fullScreen << " " << c.from << "->" << c.to;
    }
    auto compact = makePage(Page::kAppearenceStyleCompact);
    for (const auto& recognizer : compact->mediaPlayerView()->gestureRecognizers())
        EXPECT_FALSE(std::dynamic_pointer_cast<ui::PinchGestureRecognizer>(recognizer));
}

// The hint shows with the panels for a stream that can be shifted, until
// time shift has been used more than once.
TEST_F(PlayerPageLayoutTest, TimeShiftHintFollowsThePanelsUntilUsedTwice) {
    struct Case {
        std::optional<std::string> usedTimes;
        bool shown;
    };
    for (const auto& c : std::vector<Case>{{std::nullopt, true}, {"1", true}, {"2", false}}) {
        auto& defaults = foundation::UserDefaults::standard();
        defaults.removeObjectForKey(Page::kTimeshiftUsedTimesKey);
        if (c.usedTimes) defaults.setString(*c.usedTimes, Page::kTimeshiftUsedTimesKey);
        auto page = makePage();
        page->mediaPlayerControlBar()->setIsSupportTimeShift(true);
        page->setShouldHidePlayerControls(false);
        settle();
        EXPECT_EQ(!page->timeshiftTipsButton()->isHidden(), c.shown) << c.usedTimes.value_or("none");
        page->setShouldHidePlayerControls(true);
        settle();
        EXPECT_TRUE(page->timeshiftTipsButton()->isHidden());
    }
}

TEST_F(PlayerPageLayoutTest, ExcerptsButtonFollowsTheRequestSet) {
    const QMMediaEpisodePickerView::Requests one{request("e-1", QMMediaStreamTypeVOD)};
    for (int style : {Page::kAppearenceStyleHD, Page::kAppearenceStyleCompact}) {
        auto page = makePage(style);
        auto button = style == Page::kAppearenceStyleHD
                          ? std::static_pointer_cast<ui::View>(page->mediaPlayerControlBar()->excerptsHDButton())
                          : std::static_pointer_cast<ui::View>(page->mediaPlayerNavigationBar()->excerptsButton());
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->isHidden());
        page->setPlayRequestSet(one);
        EXPECT_FALSE(button->isHidden()) << style;
        page->setPlayRequestSet(std::string("not a set"));
        EXPECT_FALSE(button->isHidden()) << "a value of another kind changes nothing";
        EXPECT_TRUE(std::holds_alternative<QMMediaEpisodePickerView::Requests>(page->playRequestSet()));
        page->setPlayRequestSet(std::any{});
        EXPECT_FALSE(button->isHidden()) << "nor does nothing";
        page->setPlayRequestSet(QMMediaEpisodePickerView::RequestsByDay{});
        EXPECT_TRUE(button->isHidden()) << "an empty set hides it";
    }
}

TEST_F(PlayerPageLayoutTest, BulletEditButtonShowsOnlyWithEverythingForIt) {
    auto page = makePage();
    page->setNeedsChatroomSwitch(true);
    EXPECT_TRUE(page->shouldHideEditItem()) << "embedded";
    page->transitionToFullScreenModel(true);
    EXPECT_FALSE(page->shouldHideEditItem());
    EXPECT_FALSE(page->bulletEditButton()->isHidden());
    EXPECT_FALSE(page->bulletView()->isHidden()) << "bullets fly in full screen";
    page->setShouldHidePlayerControls(true);
    settle();
    EXPECT_TRUE(page->bulletEditButton()->isHidden());
    page->setShouldHidePlayerControls(false);
    settle();
    page->setNeedsChatroomSwitch(false);
    EXPECT_TRUE(page->bulletEditButton()->isHidden());
    page->transitionToFullScreenModel(false);
    EXPECT_TRUE(page->bulletView()->isHidden());
}

TEST_F(PlayerPageLayoutTest, BackButtonInPortraitOnlyWhenAskedForAndHiddenAtOnceWhenNot) {
    auto page = makePage();
    EXPECT_TRUE(page->backButton()->isHidden());
    page->setNeedsBackButtonInPortrait(true);
    EXPECT_FALSE(page->backButton()->isHidden());
    page->transitionToFullScreenModel(true);
    page->setNeedsBackButtonInPortrait(false);
    EXPECT_TRUE(page->backButton()->isHidden()) << "even in full screen";
}

TEST_F(PlayerPageLayoutTest, CompactBackToLiveButtonMakesRoomForAirPlay) {
    auto page = makePage(Page::kAppearenceStyleCompact);
    const double width = page->view()->bounds().size.width;
    page->view()->layoutIfNeeded();
    EXPECT_EQ(page->revertTimeShiftButton()->frame().maxX(), width - 10);
    page->playerCaptionControlPanelAirPlayIsDetected(*page->mediaPlayerNavigationBar(), true);
    page->view()->layoutIfNeeded();
    EXPECT_EQ(page->revertTimeShiftButton()->frame().maxX(), width - 60);
    EXPECT_EQ(page->revertTimeShiftButton()->frame().size, (ui::Size{60, 22}));
}

// The full-screen HD hint points at the time-shift scrubber's live end,
// which moves left for each HD button the panel does not show.
TEST_F(PlayerPageLayoutTest, FullScreenHDHintOffsetCountsTheShownButtons) {
    auto page = makePage();
    auto& panel = *page->mediaPlayerControlBar();
    struct Case {
        bool streamList, excerpts, chatroom;
        float older;
        float right;
    };
    const std::vector<Case> cases{
        {true, true, true, 0, 339},   {true, true, true, 1, 355},   {false, true, true, 0, 253},
        {false, false, true, 0, 167}, {false, false, false, 0, 63}, {false, false, false, 1, 79},
    };
    for (const auto& c : cases) {
        panel.streamListHDButton()->setHidden(!c.streamList);
        panel.excerptsHDButton()->setHidden(!c.excerpts);
        panel.chatroomSwitch()->setHidden(!c.chatroom);
        EXPECT_EQ(page->calculateTimeshiftTipsButtonRight(c.older), c.right)
            << c.streamList << c.excerpts << c.chatroom << c.older;
    }
}

}  // namespace
