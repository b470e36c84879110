// The player page's reactions to its player object: states on the panel and
// to the host, the stall count behind the complaint button, the first frame,
// the end of a video with its replay mask, and the ticks by stream kind.
#include <gtest/gtest.h>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerBackGroundView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerCaptionControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerMaskView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerMessageLayerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerPlaybackControlPanel.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "tests/player/PageReactionsTestSupport.h"

namespace {

using playertest::PageReactionsTest;
using State = QMMediaPlayerState;

class PlayerPageEventsTest : public PageReactionsTest {
protected:
    bool complaintOffered() const { return !page->mediaPlayerNavigationBar()->bufferButton()->isHidden(); }
    QMMediaPlayerPlaybackControlPanel& panel() const { return *page->mediaPlayerControlBar(); }
    void firstFrame() {
        page->willPlayMediaItem(*page->mediaPlayer(), nullptr);
        settle();
    }
};

TEST_F(PlayerPageEventsTest, PlayingAndPausedMoveThePanelAndTellTheHostWhoeverCausedThem) {
    startWaiting();
    host->takeCalls();
    ASSERT_TRUE(page->loadingBackGroundView());
    report(QMMediaPlayerStateBuffering, QMMediaPlayerStatePlaying);
    EXPECT_TRUE(panel().isPlay());
    EXPECT_FALSE(page->loadingBackGroundView()) << "playing ends the loading view";
    report(QMMediaPlayerStatePlaying, QMMediaPlayerStatePaused);
    EXPECT_FALSE(panel().isPlay());
    EXPECT_EQ(page->currentMediaPlayerState(), QMMediaPlayerStatePaused);

    page->playbackControlDidTapPause(panel(), nullptr);
    report(QMMediaPlayerStateBuffering, QMMediaPlayerStatePlaying);
    EXPECT_FALSE(panel().isPlay()) << "the user's pause keeps the paused picture";
    EXPECT_EQ(host->takeCalls(), (std::vector<std::string>{"playOrPause 1", "playOrPause 0", "playOrPause 1"}));
}

TEST_F(PlayerPageEventsTest, PlayingAfterASeekKeepsTheErrorViewAnyOtherPlayingRemovesIt) {
    startWaiting();
    page->handleWithErrorState(QMMediaPlayerViewController::kErrorPlayerOther);
    settle();
    ASSERT_TRUE(page->playErrorView());
    report(QMMediaPlayerStateSeeking, QMMediaPlayerStatePlaying);
    EXPECT_TRUE(page->playErrorView());
    report(QMMediaPlayerStateBuffering, QMMediaPlayerStatePlaying);
    EXPECT_FALSE(page->playErrorView());
}

// Each row: the change the player reports, then whether the complaint button shows.
TEST_F(PlayerPageEventsTest, OnlyStallsThatInterruptPlayingCountTowardsTheComplaint) {
    struct Step {
        State from, to;
        bool offered;
    };
    const std::vector<Step> firstStart{
        {QMMediaPlayerStateBuffering, QMMediaPlayerStateStalled, false},  // loading
        {QMMediaPlayerStateSeeking, QMMediaPlayerStateStalled, false},    // after a seek
        {QMMediaPlayerStatePlaying, QMMediaPlayerStateStalled, false},    // first interruption
        {QMMediaPlayerStatePlaying, QMMediaPlayerStateStalled, true},     // second
        {QMMediaPlayerStatePlaying, QMMediaPlayerStateFinished, true},    // stays once shown
    };
    startWaiting();
    for (const auto& step : firstStart) {
        report(step.from, step.to);
        EXPECT_EQ(complaintOffered(), step.offered) << step.from << "->" << step.to;
    }
    EXPECT_EQ(page->bufferingNumbers(), 0) << "the end counts afresh";

    // A replay from the end allows one stall more.
    startWaiting();
    EXPECT_FALSE(complaintOffered()) << "a new start hides it";
    report(QMMediaPlayerStatePlaying, QMMediaPlayerStateFinished);
    page->playbackControlDidTapPlay(panel(), nullptr);
    EXPECT_EQ(page->maxBufferingNumbers(), 2);
    for (bool offered : {false, false, true}) {
        report(QMMediaPlayerStatePlaying, QMMediaPlayerStateStalled);
        EXPECT_EQ(complaintOffered(), offered) << "stall " << page->bufferingNumbers();
    }
}

TEST_F(PlayerPageEventsTest, AStallWithoutNetworkIsError21OnlyAfterTheFirstFrame) {
    startWaiting();
    net::Reachability::setSimulatedStatus(net::NetworkStatus::NotReachable);
    page->reachabilityChanged();
    ASSERT_EQ(page->networkStatus(), 0);
    report(QMMediaPlayerStatePlaying, QMMediaPlayerStateStalled);
    EXPECT_FALSE(page->lastErrorIdentifier()) << "before the first frame the loading view shows progress";
    firstFrame();
    report(QMMediaPlayerStatePlaying, QMMediaPlayerStateStalled);
    ASSERT_EQ(page->lastErrorIdentifier(), QMMediaPlayerViewController::kErrorNotReachable);
    settle();
    ASSERT_TRUE(page->playErrorView());
    EXPECT_EQ(page->currentMediaPlayerState(), QMMediaPlayerStateFailed);
}

TEST_F(PlayerPageEventsTest, TheFirstFrameIsReportedOnceAndStartsTheAutoHideTimer) {
    startWaiting();
    page->playbackControlDidTapPause(panel(), nullptr);
    panel().playOrPauseButton()->setEnabled(false);
    EXPECT_FALSE(page->kTimer());
    firstFrame();
    firstFrame();  // a quality switch's item is ready again
    EXPECT_TRUE(page->playFirstFrame());
    EXPECT_TRUE(page->kTimer()) << "the panels hide 6 s after the first frame";
    EXPECT_TRUE(panel().playOrPauseButton()->isEnabled()) << "a user who paused can resume";
    int firstFrames = 0;
    for (const auto& identifier : analytics->identifiers())
        firstFrames += identifier == "mediaplayer::finished-loading";
    EXPECT_EQ(firstFrames, 1);
}

TEST_F(PlayerPageEventsTest, TheEndShowsTheReplayMaskWhoseButtonsReplayOrGoBack) {
    startWaiting();
    report(QMMediaPlayerStatePlaying, QMMediaPlayerStateFinished);
    page->didVideoPlayToEnd(*page->mediaPlayer(), nullptr);
    settle();
    auto mask = page->maskView();
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->superview(), page->view().get());
    EXPECT_TRUE(page->hidePlayerControlBar()) << "the panels make way for the mask";
    EXPECT_EQ(host->takeCalls().back(), "end");

    mask->replay();
    EXPECT_FALSE(page->maskView());
    EXPECT_EQ(page->maxBufferingNumbers(), 2) << "the replay ran the play of an ended video";
    EXPECT_TRUE(panel().isPlay());

    page->didVideoPlayToEnd(*page->mediaPlayer(), nullptr);
    settle();
    host->takeCalls();
    page->maskView()->backButtonAction();
    EXPECT_EQ(host->takeCalls(), std::vector<std::string>{"willDismiss"}) << "embedded, back closes the page";
}

TEST_F(PlayerPageEventsTest, NoReplayMaskInTheCompactStyleOrWhenTheHostDisablesIt) {
    makePage(QMMediaPlayerViewController::kAppearenceStyleCompact);
    startWaiting();
    page->didVideoPlayToEnd(*page->mediaPlayer(), nullptr);
    settle();
    EXPECT_FALSE(page->maskView());
    EXPECT_EQ(host->takeCalls().back(), "end");

    makePage(QMMediaPlayerViewController::kAppearenceStyleHD);
    page->setDisableReplayView(true);
    startWaiting();
    page->didVideoPlayToEnd(*page->mediaPlayer(), nullptr);
    settle();
    EXPECT_FALSE(page->maskView());
}

TEST_F(PlayerPageEventsTest, TicksMoveThePanelOnlyForTheirStreamKind) {
    startWaiting();
    useItem(QMMediaStreamTypeLive);
    page->didArriveProgressTime(*page->mediaPlayer(), 7, 9);
    settle();
    EXPECT_FALSE(panel().playOrPauseButton()->isEnabled()) << "progress of a live stream moves nothing";
    page->didArriveTimeShiftIntervalTime(*page->mediaPlayer(), 600);
    settle();
    EXPECT_EQ(panel().totalTime(), 600);

    useItem(QMMediaStreamTypeVOD);
    page->didArriveTimeShiftIntervalTime(*page->mediaPlayer(), 900);
    settle();
    EXPECT_EQ(panel().totalTime(), 600) << "an on-demand stream has no time-shift window";
    EXPECT_FALSE(panel().playOrPauseButton()->isEnabled());
    page->didArriveProgressTime(*page->mediaPlayer(), 7, 9);
    settle();
    EXPECT_TRUE(panel().playOrPauseButton()->isEnabled()) << "the switch's controls come back with progress";
}

TEST_F(PlayerPageEventsTest, ReportsOfAPlayerObjectThePageLetGoChangeNothing) {
    startWaiting();
    auto old = page->mediaPlayer();
    startWaiting();
    ASSERT_NE(old, page->mediaPlayer());
    page->didChangeStateFrom(*old, QMMediaPlayerStatePlaying, QMMediaPlayerStateFinished);
    page->didVideoPlayToEnd(*old, nullptr);
    settle();
    EXPECT_EQ(page->currentMediaPlayerState(), QMMediaPlayerStateIdle);
    EXPECT_FALSE(page->maskView());
}

}  // namespace
