// The bottom bar: what progress and time-shift updates show, scrubbing and
// swipe ends, the volume picture, which controls show, its two layouts and
// updates that come from other threads.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QMMediaPlayerKit/Classes/Core/QMMediaSessionVolume.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerButton.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerControlDelegate.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerPlaybackControlPanel.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"

namespace {

using foundation::RunLoop;
using PlaybackPanel = QMMediaPlayerPlaybackControlPanel;

struct RecordingControlDelegate : QMMediaPlayerControlDelegate {
    std::vector<std::string> calls;
    std::vector<float> scrubs, shifts;
    void playbackControlDidTapPlay(PlaybackPanel&, ui::Button* button) override {
        calls.push_back(button ? "play" : "play-without-button");
    }
    void playbackControlDidTapPause(PlaybackPanel&, ui::Button*) override { calls.push_back("pause"); }
    void playbackControlDidSelectPresentationMode(PlaybackPanel&, long mode) override {
        calls.push_back("mode " + std::to_string(mode));
    }
    void playbackControlDidTapVolume(PlaybackPanel&, ui::Button&) override { calls.push_back("volume"); }
    void playbackControlDidScrubToPosition(PlaybackPanel&, float position) override { scrubs.push_back(position); }
    void playbackControlDidTimeShiftToPosition(PlaybackPanel&, float seconds) override { shifts.push_back(seconds); }
    void playbackControlScrubbing(PlaybackPanel&) override { calls.push_back("scrubbing"); }
    void playbackControlEndScrubbing(PlaybackPanel&) override { calls.push_back("end scrubbing"); }
    void playbackControlPanelDidTapOnStreamListHDButton(PlaybackPanel&, ui::Button&) override {
        calls.push_back("qualities");
    }
    void playbackControlPanelDidTapOnExcerptsHDButton(PlaybackPanel&, ui::Button&) override {
        calls.push_back("excerpts");
    }
    void playbackControlDidChangeSwitchValue(PlaybackPanel&, bool on) override {
        calls.push_back(on ? "bullets on" : "bullets off");
    }
};

std::string imageName(const std::shared_ptr<ui::Image>& image) { return image ? image->name() : ""; }

class PlaybackControlPanelTest : public testing::Test {
protected:
    void SetUp() override {
        foundation::Clock::useVirtual();
        RunLoop::main().resetForTesting();
        panel = std::make_shared<PlaybackPanel>(1);
        panel->setDelegate(delegate);
    }
    void TearDown() override {
        RunLoop::main().resetForTesting();
        foundation::Clock::useReal();
    }
    void layOut(bool fullScreen, ui::Rect frame) {
        panel->setIsFullScreen(fullScreen);
        panel->setFrame(frame);
        panel->setNeedsUpdateConstraints();
        panel->layoutIfNeeded();
    }
    // A drag of the scrubber to the value, then the release.
    void scrub(ui::Slider& scrubber, double value) {
        scrubber.setValue(value);
        scrubber.sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    }
    void release(ui::Slider& scrubber) { scrubber.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside); }

    std::shared_ptr<RecordingControlDelegate> delegate = std::make_shared<RecordingControlDelegate>();
    std::shared_ptr<PlaybackPanel> panel;
};

TEST_F(PlaybackControlPanelTest, ProgressUpdatesShowPlayedLoadedAndTimesAndEnableTheControls) {
    auto& progress = *panel->progressScubber();
    EXPECT_FALSE(progress.isEnabled());
    EXPECT_FALSE(panel->playOrPauseButton()->isEnabled());
    EXPECT_EQ(panel->startTimeLabel()->text(), "00:00");

    panel->updateDuration(200, 50, 100);
    EXPECT_TRUE(progress.isEnabled());
    EXPECT_TRUE(panel->playOrPauseButton()->isEnabled());
    EXPECT_DOUBLE_EQ(progress.value(), 0.25);
    EXPECT_DOUBLE_EQ(panel->availableProgressScubber()->value(), 0.5);
    EXPECT_FLOAT_EQ(panel->position(), 0.25f);
    EXPECT_EQ(panel->startTimeLabel()->text(), "00:50");
    EXPECT_EQ(panel->totalDurationLabel()->text(), "03:20");

    // The hour texts begin at a reference length of one hour.
    struct Case {
        double duration, played;
        const char* elapsed;
        const char* total;
    } cases[] = {{3600, 61, "00:01:01", "01:00:00"}, {3599, 61, "01:01", "59:59"}};
    for (const auto& c : cases) {
        panel->updateDuration(c.duration, c.played, 0);
        EXPECT_EQ(panel->startTimeLabel()->text(), c.elapsed);
        EXPECT_EQ(panel->totalDurationLabel()->text(), c.total);
    }
    panel->updateTimeShiftTime(3600);
    EXPECT_EQ(panel->timeShiftStartTimeLabel()->text(), "01:00:00");
    EXPECT_DOUBLE_EQ(panel->timeShiftProgressScubber()->value(), 1) << "at the live edge";
}

TEST_F(PlaybackControlPanelTest, AZeroLengthStoresButDrawsNothingAndNeverSeeks) {
    panel->updateDuration(120, 30, 60);
    panel->updateDuration(0, 10, 5);
    EXPECT_DOUBLE_EQ(panel->progressScubber()->value(), 0.25) << "the last drawn values stay";
    EXPECT_EQ(panel->startTimeLabel()->text(), "00:30");
    EXPECT_FALSE(std::isnan(panel->position()));

    panel->updateTimeShiftTime(0);
    EXPECT_EQ(panel->totalTime(), 0);
    EXPECT_EQ(panel->timeShiftStartTimeLabel()->text(), "00:00");

    // A swipe that ends on a panel that has only seen a zero length, and
    // scrubbers released against a zero length: no seek, no NaN.
    panel->updateDuration(0, 0, 0);
    panel->endPendingTime(30);
    layOut(true, {0, 0, 1024, 60});
    scrub(*panel->progressScubber(), 0.5);
    release(*panel->progressScubber());
    scrub(*panel->timeShiftProgressScubber(), 0.5);
    release(*panel->timeShiftProgressScubber());
    EXPECT_TRUE(delegate->scrubs.empty());
    EXPECT_TRUE(delegate->shifts.empty());
    EXPECT_EQ(panel->seekTime(), 0);
    EXPECT_FALSE(panel->isSliderValueChanged());
    EXPECT_TRUE(panel->isPlay()) << "a release still shows playing";
}

TEST_F(PlaybackControlPanelTest, AScrubberWithoutATrackWidthNeverSeeks) {
    panel->updateDuration(100, 10, 20);
    panel->updateTimeShiftTime(100);
    for (auto* scrubber : {panel->progressScubber().get(), panel->timeShiftProgressScubber().get()}) {
        ASSERT_EQ(scrubber->bounds().size.width, 0) << "the panel was never laid out";
        scrub(*scrubber, 0.5);
        release(*scrubber);
    }
    EXPECT_TRUE(delegate->scrubs.empty());
    EXPECT_TRUE(delegate->shifts.empty());
}

TEST_F(PlaybackControlPanelTest, WhileDraggingThePlayerCannotMoveTheThumbAndTheTargetShowsOnceAfterRelease) {
    layOut(true, {0, 0, 1024, 60});
    panel->setIsLiveModel(false);
    auto& progress = *panel->progressScubber();
    panel->updateDuration(600, 60, 120);

    scrub(progress, 0.5);
    EXPECT_EQ(panel->startTimeLabel()->text(), "05:00");
    panel->updateDuration(600, 61, 125);
    EXPECT_DOUBLE_EQ(progress.value(), 0.5) << "the player's tick is ignored under the finger";
    EXPECT_EQ(panel->startTimeLabel()->text(), "05:00");

    release(progress);
    EXPECT_EQ(delegate->scrubs, (std::vector<float>{0.5f}));
    EXPECT_EQ(panel->seekTime(), 300);
    EXPECT_TRUE(panel->isPlay());
    // The player still reports its old position once; the target shows instead.
    panel->updateDuration(600, 62, 125);
    EXPECT_EQ(panel->startTimeLabel()->text(), "05:00");
    EXPECT_EQ(panel->seekTime(), 0);
    panel->updateDuration(600, 301, 330);
    EXPECT_EQ(panel->startTimeLabel()->text(), "05:01");
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"scrubbing", "end scrubbing"}));

    // A swipe preview holds the updates off the same way until it ends.
    panel->updateDuration(600, 450);
    EXPECT_TRUE(panel->isSliderValueChanged());
    EXPECT_DOUBLE_EQ(progress.value(), 0.75);
    panel->updateDuration(600, 302, 330);
    EXPECT_EQ(panel->startTimeLabel()->text(), "07:30");
    panel->endPendingTime(450);
    EXPECT_EQ(delegate->scrubs.back(), 0.75f);
    EXPECT_EQ(panel->seekTime(), 450);
}

TEST_F(PlaybackControlPanelTest, TimeShiftCountsBackFromTheLiveEdge) {
    layOut(true, {0, 0, 1024, 60});
    auto& shift = *panel->timeShiftProgressScubber();
    panel->updateTimeShiftTime(1200);
    scrub(shift, 0.75);
    EXPECT_EQ(panel->timeShiftStartTimeLabel()->text(), "15:00");
    panel->updateTimeShiftTime(1300);
    EXPECT_EQ(panel->totalTime(), 1200) << "ignored while dragging";
    release(shift);
    EXPECT_EQ(delegate->shifts, (std::vector<float>{300}));
    EXPECT_EQ(panel->timeshiftPosition(), 300);
    panel->updateTimeShiftTime(1300);
    EXPECT_DOUBLE_EQ(shift.value(), 1000.0 / 1300);
    EXPECT_EQ(panel->timeShiftStartTimeLabel()->text(), "16:40");

    // Back to live: the preview moves the thumb, the end reports 0 seconds behind.
    panel->updateTotal(1300, 1300);
    EXPECT_DOUBLE_EQ(shift.value(), 1);
    panel->endTimeshift(0);
    EXPECT_EQ(delegate->shifts.back(), 0);
    EXPECT_EQ(panel->timeshiftPosition(), 0);
}

TEST_F(PlaybackControlPanelTest, ButtonsToggleAndReport) {
    auto& toggle = *panel->playOrPauseButton();
    EXPECT_EQ(imageName(toggle.imageForState(ui::ControlState::Normal)), "player_bt_play_ipad");
    toggle.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(imageName(toggle.imageForState(ui::ControlState::Normal)), "player_bt_pause_ipad");
    EXPECT_EQ(imageName(toggle.imageForState(ui::ControlState::Highlighted)), "player_bt_pause_press_ipad");
    toggle.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    panel->didTapOnPlayOrPause(nullptr);  // the replay mask
    panel->presentationSelectionButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(panel->isFullScreen());
    panel->presentationSelectionButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    panel->volumenControlButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    panel->chatroomSwitch()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    panel->chatroomSwitch()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    panel->excerptsHDButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    panel->streamListHDButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"play", "pause", "play-without-button", "mode 0", "mode 0", "volume",
                                        "bullets off", "bullets on", "excerpts", "qualities"}));

    auto compact = std::make_shared<PlaybackPanel>(0);
    EXPECT_EQ(imageName(compact->playOrPauseButton()->imageForState(ui::ControlState::Normal)), "player_bt_play");
    EXPECT_EQ(compact->excerptsHDButton(), nullptr);
    EXPECT_EQ(compact->subViewsDictionary().count("_excerptsHDButton"), 0u);
    EXPECT_EQ(panel->subViewsDictionary().size(), 14u);
    EXPECT_TRUE(PlaybackPanel(7).subViewsDictionary().empty());
}

TEST_F(PlaybackControlPanelTest, VolumePictureFollowsTheVolumeStyleAndWhetherTheSliderIsOpen) {
    struct Case {
        float volume;
        bool hidden;
        long style;
        const char* name;  // empty: the picture stays
    } cases[] = {
        {0, true, 0, "player_bt_mute"},
        {0.2f, true, 0, "player_bt_sound3"},
        {0.5f, true, 0, "player_bt_sound2"},
        {0.99f, false, 0, "player_bt_sound2_press"},
        {1, true, 1, "player_bt_sound_ipad"},
        {1, false, 1, "player_bt_sound_press_ipad"},
        {1.5f, true, 1, ""},
        {-0.1f, true, 1, ""},
        {NAN, true, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        auto shown = std::make_shared<PlaybackPanel>(c.style);
        shown->updateVolume(0.25f, true);
        const std::string before = imageName(shown->volumenControlButton()->imageForState(ui::ControlState::Normal));
        shown->updateVolume(c.volume, c.hidden);
        const std::string after = imageName(shown->volumenControlButton()->imageForState(ui::ControlState::Normal));
        EXPECT_EQ(after, *c.name ? std::string(c.name) : before);
    }
    QMMediaSessionVolume::sharedVolume().setVolume(1);
    EXPECT_EQ(imageName(PlaybackPanel(1).volumenControlButton()->imageForState(ui::ControlState::Normal)),
              "player_bt_sound_ipad")
        << "made with the system volume";
}

TEST_F(PlaybackControlPanelTest, OnlyTheProgressControlsOfTheStreamKindShow) {
    struct Case {
        bool live, timeShift;
        bool progressShown, timeShiftShown;
    } cases[] = {
        {false, false, true, false}, {true, false, false, false}, {true, true, false, true}, {false, true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.live) + std::to_string(c.timeShift));
        panel->setIsLiveModel(c.live);
        panel->setIsSupportTimeShift(c.timeShift);
        panel->resetSubViewsHiddenState();
        for (const auto& view :
             std::vector<std::shared_ptr<ui::View>>{panel->progressScubber(), panel->availableProgressScubber(),
                                                    panel->startTimeLabel(), panel->totalDurationLabel()}) {
            EXPECT_EQ(view->isHidden(), !c.progressShown);
        }
        for (const auto& view :
             std::vector<std::shared_ptr<ui::View>>{panel->timeShiftProgressScubber(), panel->timeShiftStartTimeLabel(),
                                                    panel->timeShiftTotalTimeLabel()}) {
            EXPECT_EQ(view->isHidden(), !c.timeShiftShown);
        }
    }
}

TEST_F(PlaybackControlPanelTest, EmbeddedRowRunsFromPlayToFullScreen) {
    panel->setIsLiveModel(false);
    layOut(false, {0, 0, 600, 40});
    EXPECT_EQ(panel->playOrPauseButton()->frame(), (ui::Rect{0, 0, 49, 40}));
    EXPECT_EQ(panel->presentationSelectionButton()->frame(), (ui::Rect{551, 0, 49, 40}));
    EXPECT_EQ(panel->startTimeLabel()->frame().minX(), 49);
    EXPECT_EQ(panel->totalDurationLabel()->frame().maxX(), 551);
    const ui::Rect track = panel->progressScubber()->frame();
    EXPECT_EQ(track.minX(), panel->startTimeLabel()->frame().maxX() + 6);
    EXPECT_EQ(track.maxX(), panel->totalDurationLabel()->frame().minX() - 6);
    EXPECT_EQ(track.height(), 40);
    EXPECT_EQ(panel->availableProgressScubber()->frame(), track);
    EXPECT_EQ(panel->startTimeLabel()->font().pointSize(), 9);
    EXPECT_FALSE(panel->backGroundImageView()->isHidden());
    EXPECT_TRUE(panel->volumenControlButton()->isHidden());
    EXPECT_TRUE(panel->chatroomSwitch()->isHidden());
    EXPECT_EQ(panel->excerptsHDButton()->superview(), nullptr);
}

TEST_F(PlaybackControlPanelTest, LandscapeRowPlacesTheHDButtonsAndTheSwitchBeforeTheVolume) {
    panel->setIsLiveModel(false);
    panel->setIsSupportChatroom(true);
    layOut(true, {0, 0, 1024, 60});
    EXPECT_EQ(panel->playOrPauseButton()->frame(), (ui::Rect{0, 0, 59, 60}));
    EXPECT_EQ(panel->volumenControlButton()->frame(), (ui::Rect{965, 0, 59, 60}));
    EXPECT_EQ(panel->chatroomSwitch()->frame(), (ui::Rect{887, 16.5, 60, 27}));
    EXPECT_EQ(panel->streamListHDButton()->frame(), (ui::Rect{801, 16.5, 58, 27}));
    EXPECT_EQ(panel->excerptsHDButton()->frame(), (ui::Rect{715, 16.5, 58, 27}));
    EXPECT_EQ(panel->totalDurationLabel()->frame().maxX(), 687);
    EXPECT_EQ(panel->progressScubber()->frame().minX(), panel->startTimeLabel()->frame().maxX() + 18);
    EXPECT_EQ(panel->startTimeLabel()->font().pointSize(), 12);
    EXPECT_TRUE(panel->presentationSelectionButton()->isHidden());
    EXPECT_FALSE(panel->chatroomSwitch()->isHidden());
    EXPECT_TRUE(panel->backGroundImageView()->isHidden());

    // Both HD buttons hidden and no chat room: the volume button follows the total label.
    panel->excerptsHDButton()->setHidden(true);
    panel->streamListHDButton()->setHidden(true);
    panel->setIsSupportChatroom(false);
    layOut(true, {0, 0, 1024, 60});
    EXPECT_EQ(panel->totalDurationLabel()->frame().maxX(), 965);
    EXPECT_TRUE(panel->chatroomSwitch()->isHidden());

    // The compact switch sits right against the volume button, 18 after the total label.
    auto compact = std::make_shared<PlaybackPanel>(0);
    compact->setIsSupportChatroom(true);
    compact->setIsFullScreen(true);
    compact->setFrame({0, 0, 1024, 60});
    compact->layoutIfNeeded();
    EXPECT_EQ(compact->chatroomSwitch()->frame(), (ui::Rect{914, 18.5, 51, 23}));
    EXPECT_EQ(compact->totalDurationLabel()->frame().maxX(), 896);
}

TEST_F(PlaybackControlPanelTest, UpdatesFromOtherThreadsReachTheViewsOnTheMainLoopOnly) {
    panel->setIsLiveModel(false);
    std::thread player([&] {
        panel->updateDuration(100, 25, 50);
        panel->updateTimeShiftTime(80);
        panel->updatePlayState(true);
        panel->updateVolume(0, true);
    });
    player.join();
    // The values are kept at once ...
    EXPECT_TRUE(panel->isPlay());
    EXPECT_FLOAT_EQ(panel->position(), 0.25f);
    EXPECT_EQ(panel->totalTime(), 80);
    // ... the views wait for the main loop.
    EXPECT_EQ(panel->startTimeLabel()->text(), "00:00");
    EXPECT_FALSE(panel->progressScubber()->isEnabled());
    EXPECT_EQ(imageName(panel->playOrPauseButton()->imageForState(ui::ControlState::Normal)), "player_bt_play_ipad");
    EXPECT_NE(imageName(panel->volumenControlButton()->imageForState(ui::ControlState::Normal)), "player_bt_mute_ipad");
    RunLoop::main().poll();
    EXPECT_EQ(panel->startTimeLabel()->text(), "00:25");
    EXPECT_DOUBLE_EQ(panel->progressScubber()->value(), 0.25);
    EXPECT_TRUE(panel->progressScubber()->isEnabled());
    EXPECT_EQ(panel->timeShiftTotalTimeLabel()->text(), "01:20");
    EXPECT_EQ(imageName(panel->playOrPauseButton()->imageForState(ui::ControlState::Normal)), "player_bt_pause_ipad");
    EXPECT_EQ(imageName(panel->volumenControlButton()->imageForState(ui::ControlState::Normal)), "player_bt_mute_ipad");

    // A panel that is gone by the time the loop runs is left alone.
    std::thread late([weak = std::weak_ptr<PlaybackPanel>(panel)] {
        if (auto held = weak.lock()) held->updateDuration(100, 50, 50);
    });
    late.join();
    panel.reset();
    RunLoop::main().poll();
}

TEST_F(PlaybackControlPanelTest, TheDelegateIsNotKeptAlive) {
    std::weak_ptr<RecordingControlDelegate> weak = delegate;
    delegate.reset();
    EXPECT_TRUE(weak.expired());
    panel->updateDuration(100, 10, 10);
    panel->endPendingTime(50);
    EXPECT_TRUE(panel->isPlay());
    EXPECT_EQ(panel->seekTime(), 0) << "no one to seek for";
    panel->didTapOnPlayOrPause(nullptr);
    EXPECT_FALSE(panel->isPlay());
}

}  // namespace
