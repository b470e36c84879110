#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerLayoutPass.h"
#include "platform/ui/Control.h"

namespace ui {
class Button;
class ImageView;
class Label;
class Slider;
}  // namespace ui
class QMMediaPlayerButton;
class QMMediaPlayerControlDelegate;

// The bottom bar of the player page: play/pause, the progress scrubber of an
// on-demand video over its loaded range, the time-shift scrubber of a live
// stream, their time texts, full screen, volume, the bullet-comment switch
// and, in the HD style, the excerpts and quality buttons. It shows what the
// page tells it and reports the user's actions to its delegate; it never
// talks to the player.
//
// The update operations may be called from any thread: they keep their
// values at once and change the views on the main loop only.
class QMMediaPlayerPlaybackControlPanel : public ui::Control {
public:
    // A reference length from this many seconds on shows hours in its times.
    static constexpr double kHoursFrom = 3600;

    explicit QMMediaPlayerPlaybackControlPanel(long appearenceStyle);

    // Held weakly: the page owns the panel.
    void setDelegate(const std::weak_ptr<QMMediaPlayerControlDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<QMMediaPlayerControlDelegate> delegate() const { return delegate_.lock(); }
    long appearenceStyle() const { return appearenceStyle_; }

    bool isPlay() const { return isPlay_.load(); }
    void setIsPlay(bool play);
    bool isFullScreen() const { return isFullScreen_; }
    bool isLiveModel() const { return isLiveModel_; }
    bool isSupportTimeShift() const { return isSupportTimeShift_; }
    bool isSupportChatroom() const { return isSupportChatroom_; }
    // These only store; the page lays the panel out again afterwards.
    void setIsFullScreen(bool on) { isFullScreen_ = on; }
    void setIsLiveModel(bool on) { isLiveModel_ = on; }
    void setIsSupportTimeShift(bool on) { isSupportTimeShift_ = on; }
    void setIsSupportChatroom(bool on) { isSupportChatroom_ = on; }

    // Seconds of the live time-shift window.
    float totalTime() const { return totalTime_.load(); }
    // Seconds behind the live edge of the point shown; 0 is live.
    float timeshiftPosition() const { return timeshiftPosition_.load(); }
    void setTimeshiftPosition(float seconds) { timeshiftPosition_ = seconds; }
    // Target of the last on-demand scrub, shown once by the next progress update; 0: none.
    float seekTime() const { return seekTime_.load(); }
    void setSeekTime(float seconds) { seekTime_ = seconds; }
    // Played share of the on-demand video at the last progress update.
    float position() const { return position_.load(); }
    // A scrubber is dragged or a swipe preview shows: the player's updates are ignored.
    bool isSliderValueChanged() const { return sliderValueChanged_.load(); }

    // ---- the page's operations
    void updatePlayState(bool play) { setIsPlay(play); }
    void updateDuration(double duration, double currentPlayTime, double availableTime);
    void updateTimeShiftTime(double window);
    // Swipe preview of an on-demand video: moves the scrubber and the elapsed time only.
    void updateDuration(double duration, double pendingTime);
    // Swipe preview or return to live: the point counts from the window's start.
    void updateTotal(double window, double point);
    void endPendingTime(double target);
    void endTimeshift(double secondsBehindLive);
    void updateVolume(float volume, bool isHidden);
    static float fetchSystemVolume();
    void resetSubViewsHiddenState();

    // ---- actions
    void didTapOnPlayOrPause(ui::Button* sender);
    void changeFullScreenAction();
    void soundClick();
    void switchAction();
    void excerptsHDButtonAction(ui::Button& sender);
    void streamListHDButtonAction(ui::Button& sender);
    void sliderValueChanged(ui::Slider& sender);
    void sliderTouchUp(ui::Slider& sender);

    // The picture name of the volume button for a volume, or none for a
    // volume outside 0...1, which leaves the picture as it is.
    static std::optional<std::string> volumeImageName(float volume, bool isHidden, long appearenceStyle);

    const std::shared_ptr<ui::ImageView>& backGroundImageView() const { return backGroundImageView_; }
    const std::shared_ptr<ui::Button>& playOrPauseButton() const { return playOrPauseButton_; }
    const std::shared_ptr<ui::Slider>& availableProgressScubber() const { return availableProgressScubber_; }
    const std::shared_ptr<ui::Slider>& progressScubber() const { return progressScubber_; }
    const std::shared_ptr<ui::Button>& presentationSelectionButton() const { return presentationSelectionButton_; }
    const std::shared_ptr<ui::Label>& startTimeLabel() const { return startTimeLabel_; }
    const std::shared_ptr<ui::Label>& totalDurationLabel() const { return totalDurationLabel_; }
    const std::shared_ptr<ui::Button>& volumenControlButton() const { return volumenControlButton_; }
    const std::shared_ptr<ui::Slider>& timeShiftProgressScubber() const { return timeShiftProgressScubber_; }
    const std::shared_ptr<ui::Label>& timeShiftStartTimeLabel() const { return timeShiftStartTimeLabel_; }
    const std::shared_ptr<ui::Label>& timeShiftTotalTimeLabel() const { return timeShiftTotalTimeLabel_; }
    const std::shared_ptr<ui::Button>& chatroomSwitch() const { return chatroomSwitch_; }
    // HD style only; null otherwise.
    const std::shared_ptr<QMMediaPlayerButton>& excerptsHDButton() const { return excerptsHDButton_; }
    const std::shared_ptr<QMMediaPlayerButton>& streamListHDButton() const { return streamListHDButton_; }
    // The views by their layout names; empty for a style other than 0 and 1.
    const std::map<std::string, std::shared_ptr<ui::View>>& subViewsDictionary() const { return subViewsDictionary_; }
    const std::vector<std::shared_ptr<ui::LayoutConstraint>>& constraintList() const { return layout_.constraints(); }

    void updateConstraints() override;
    std::string className() const override { return "QMMediaPlayerPlaybackControlPanel"; }

private:
    void makeSubviews();
    void makeHDButtons();
    std::shared_ptr<ui::Slider> makeScrubber(bool thumbVisible) const;
    std::string pictureName(const std::string& base) const;
    // The views change on the main loop: at once there, else posted to it.
    void onMain(std::function<void(QMMediaPlayerPlaybackControlPanel&)> change);
    void showPlayPictures();
    // The played or window seconds as the label shows them against the reference length.
    static std::string timeText(double seconds, double reference);
    void setTimeFonts(double size);
    void layoutEmbedded();
    void layoutLandscape();
    // The time labels and scrubbers between two views of the row: the
    // labels against them (the total one gapToRightEnd away), the scrubbers
    // sideGap inside the labels.
    void placeScrubberRow(double sideGap, const std::shared_ptr<ui::View>& leftmost,
                          const std::shared_ptr<ui::View>& rightEnd, double gapToRightEnd);
    // A full-height view of the width against the left or the right edge.
    void placeAtEdge(const std::shared_ptr<ui::View>& view, ui::LayoutAttribute edge, double width);
    // Turns the toggle to playing, as every scrub or swipe end does.
    void resumeShownPlaying();

    const long appearenceStyle_;
    std::weak_ptr<QMMediaPlayerControlDelegate> delegate_;
    std::atomic<bool> isPlay_{false};
    bool isFullScreen_ = false;
    bool isLiveModel_ = true;
    bool isSupportTimeShift_ = false;
    bool isSupportChatroom_ = false;
    std::atomic<float> totalTime_{0};
    std::atomic<float> timeshiftPosition_{0};
    std::atomic<float> seekTime_{0};
    std::atomic<float> position_{0};
    std::atomic<double> duration_{0};
    std::atomic<double> playTime_{0};
    std::atomic<double> availableTime_{0};
    std::atomic<bool> sliderValueChanged_{false};

    std::shared_ptr<ui::ImageView> backGroundImageView_;
    std::shared_ptr<ui::Button> playOrPauseButton_;
    std::shared_ptr<ui::Slider> availableProgressScubber_;
    std::shared_ptr<ui::Slider> progressScubber_;
    std::shared_ptr<ui::Button> presentationSelectionButton_;
    std::shared_ptr<ui::Label> startTimeLabel_;
    std::shared_ptr<ui::Label> totalDurationLabel_;
    std::shared_ptr<ui::Button> volumenControlButton_;
    std::shared_ptr<ui::Slider> timeShiftProgressScubber_;
    std::shared_ptr<ui::Label> timeShiftStartTimeLabel_;
    std::shared_ptr<ui::Label> timeShiftTotalTimeLabel_;
    std::shared_ptr<ui::Button> chatroomSwitch_;
    std::shared_ptr<QMMediaPlayerButton> excerptsHDButton_;
    std::shared_ptr<QMMediaPlayerButton> streamListHDButton_;
    std::map<std::string, std::shared_ptr<ui::View>> subViewsDictionary_;
    QMMediaPlayerLayoutPass layout_;
};
