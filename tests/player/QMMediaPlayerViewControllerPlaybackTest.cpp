// Play, pause, scrubbing, swipes and time shift on the player page: the
// user's pause flag and the screen lock, the swipe's target within the
// live window, the tips counter and the back-to-live buttons.
#include <gtest/gtest.h>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerBackGroundView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerButton.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerCaptionControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerPlaybackControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerProgressView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "tests/player/PageReactionsTestSupport.h"
#include "tests/player/QMMediaPlayerItemTestAccess.h"

namespace {

using playertest::PageReactionsTest;

class PlayerPagePlaybackTest : public PageReactionsTest {
protected:
    QMMediaPlayerPlaybackControlPanel& panel() const { return *page->mediaPlayerControlBar(); }
    // A live stream with a ten-minute window, watched at the live edge.
    void watchLive() {
        startWaiting(QMMediaStreamTypeLive);
        useItem(QMMediaStreamTypeLive);
        page->didArriveTimeShiftIntervalTime(*page->mediaPlayer(), 600);
        settle();
    }
    void shiftTo(float secondsBehindLive) {
        page->playbackControlDidTimeShiftToPosition(panel(), secondsBehindLive);
        settle();
    }
    std::optional<std::string> usedTimes() const {
        return foundation::UserDefaults::standard().optionalStringForKey(
            QMMediaPlayerViewController::kTimeshiftUsedTimesKey);
    }
    bool backToLiveShown() const { return !page->mediaPlayerNavigationBar()->backToLiveButton()->isHidden(); }
    bool hintShown() const { return !page->timeshiftTipsButton()->isHidden(); }
};

TEST_F(PlayerPagePlaybackTest, PauseMarksTheUsersChoiceAndLetsTheScreenLock) {
    startWaiting();
    ui::Application::shared().setIdleTimerDisabled(true);
    page->playbackControlDidTapPause(panel(), nullptr);
    EXPECT_TRUE(page->isManMadePause());
    EXPECT_FALSE(ui::Application::shared().isIdleTimerDisabled());
    page->playbackControlDidTapPlay(panel(), nullptr);
    EXPECT_FALSE(page->isManMadePause()) << "play clears the flag even while nothing can be sent";
    page->playbackControlDidTapPause(panel(), nullptr);
    page->playbackControlDidScrubToPosition(panel(), 0.5);
    EXPECT_FALSE(page->isManMadePause()) << "a scrub resumes";

    page->playbackControlScrubbing(panel());
    EXPECT_FALSE(page->kTimer()) << "the panels stay while a scrubber is dragged";
    page->playbackControlEndScrubbing(panel());
    EXPECT_TRUE(page->kTimer());
}

TEST_F(PlayerPagePlaybackTest, MovingBehindTheLiveEdgeCountsTwiceAndShowsTheWayBack) {
    watchLive();
    EXPECT_FALSE(usedTimes());
    shiftTo(30);
    EXPECT_TRUE(page->isOnTimeShiftModel());
    EXPECT_EQ(page->timeshiftSeekToTime(), 30);
    EXPECT_EQ(usedTimes(), "1");
    EXPECT_TRUE(backToLiveShown());
    EXPECT_FALSE(hintShown());
    ASSERT_TRUE(page->loadingBackGroundView());
    EXPECT_EQ(page->loadingBackGroundView()->tipsLabel()->text(), "正在缓冲，请稍候");
    EXPECT_EQ(page->currentMediaPlayerState(), QMMediaPlayerStateIdle);
    EXPECT_EQ(page->mediaPlayer()->currentTimeshiftPosition(), 30);

    // Back to live by the caption panel's button: the panel reports a shift to 0.
    page->playerCaptionControlPanelDidTapOnBackToLiveButton(*page->mediaPlayerNavigationBar(),
                                                            *page->mediaPlayerNavigationBar()->backToLiveButton());
    settle();
    EXPECT_FALSE(page->isOnTimeShiftModel());
    EXPECT_EQ(page->mediaPlayer()->currentTimeshiftPosition(), 0);
    EXPECT_FALSE(backToLiveShown());
    EXPECT_TRUE(hintShown()) << "one move behind the edge: the hint still shows";

    shiftTo(60);
    EXPECT_EQ(usedTimes(), "2");
    shiftTo(0);
    EXPECT_FALSE(hintShown()) << "after the second move the hint is gone for good";
    shiftTo(90);
    EXPECT_EQ(usedTimes(), "2");
}

TEST_F(PlayerPagePlaybackTest, LiveSwipesMoveWithinTheWindowAndEndAsATimeShift) {
    struct Swipe {
        std::vector<std::pair<unsigned, float>> steps;  // direction (1 earlier), share of the screen
        int64_t target;                                 // seconds from the window's start
        int64_t behindLive;                             // after the end
    };
    const std::vector<Swipe> swipes{
        {{{1, 0.1f}}, 540, 60},
        {{{1, 0.0f}, {1, 0.0f}}, 598, 2},   // a share of 0 still moves a second per step
        {{{0, 0.5f}}, 600, 0},              // never past the live edge
        {{{1, 0.95f}, {1, 0.1f}}, 0, 600},  // never before the window's start
    };
    for (const auto& swipe : swipes) {
        watchLive();
        for (const auto& [direction, share] : swipe.steps)
            page->mediaPlayerViewMoveScheduleWithType(*page->mediaPlayerView(), direction, share);
        EXPECT_FALSE(page->progressView()->isHidden());
        EXPECT_EQ(page->timeshiftSeekToTime(), swipe.target);
        settle();
        EXPECT_NEAR(panel().timeShiftProgressScubber()->value(), swipe.target / 600.0, 1e-6)
            << "the scrubber previews the target";
        page->mediaPlayerViewGestureDidEndMoved();
        settle();
        EXPECT_TRUE(page->progressView()->isHidden());
        EXPECT_EQ(page->timeshiftSeekToTime(), swipe.behindLive);
        EXPECT_EQ(page->isOnTimeShiftModel(), swipe.behindLive > 0);
    }
}

TEST_F(PlayerPagePlaybackTest, NoTimeShiftBeforeTheProgrammeHasBegunByTheServersClock) {
    startWaiting(QMMediaStreamTypeLive);
    auto item = std::make_shared<QMMediaPlayerItem>("late", QMMediaStreamTypeLive, "flv_1000");
    Edit(*item).resource.liveStartTime = foundation::Date{foundation::Date::now().secondsSince1970 + 600};
    page->switchToStreamItem(item);
    EXPECT_FALSE(page->checkIsSupportTimeshift());
    page->mediaPlayerViewMoveScheduleWithType(*page->mediaPlayerView(), 1, 0.1f);
    EXPECT_TRUE(page->progressView()->isHidden());
    Edit(*item).resource.liveStartTime.reset();
    EXPECT_FALSE(page->checkIsSupportTimeshift());
    Edit(*item).resource.liveStartTime = foundation::Date{foundation::Date::now().secondsSince1970 - 1};
    EXPECT_TRUE(page->checkIsSupportTimeshift());
}

}  // namespace
