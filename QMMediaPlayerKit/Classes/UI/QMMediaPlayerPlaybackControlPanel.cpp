#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerPlaybackControlPanel.h"

#include <cmath>
#include <initializer_list>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaSessionVolume.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerButton.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerControlDelegate.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerSlider.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"

namespace {

using ViewList = std::initializer_list<std::shared_ptr<ui::View>>;

constexpr long kPlaybackCompact = 0;
constexpr long kPlaybackHD = 1;

std::shared_ptr<ui::Label> makeTimeLabel(ui::TextAlignment alignment) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font{"Helvetica", 12});
    label->setTextColor(htmlColor("ffffff"));
    label->setTextAlignment(alignment);
    label->setText("00:00");
    return label;
}

std::shared_ptr<ui::Button> makeButton(const char* normal, const char* highlighted = nullptr) {
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Center);
    button->setImage(ui::Image::named(normal));
    if (highlighted) button->setImage(ui::Image::named(highlighted), ui::ControlState::Highlighted);
    return button;
}

// A length the played share can be taken of: a seek computed against
// anything else (no duration yet, or a broken one) would be NaN or infinite.
bool isKnownLength(double seconds) { return seconds > 0 && std::isfinite(seconds); }

// A scrubber whose track has no width cannot say where the finger was.
bool hasTrack(const ui::Slider& scrubber) { return scrubber.trackRectForBounds(scrubber.bounds()).size.width > 0; }

void setAllHidden(ViewList views, bool hidden) {
    for (const auto& view : views) view->setHidden(hidden);
}

}  // namespace

QMMediaPlayerPlaybackControlPanel::QMMediaPlayerPlaybackControlPanel(long appearenceStyle)
    : appearenceStyle_(appearenceStyle) {
    makeSubviews();
    if (appearenceStyle_ == kPlaybackHD) makeHDButtons();
    if (appearenceStyle_ != kPlaybackCompact && appearenceStyle_ != kPlaybackHD) return;
    subViewsDictionary_ = {{"_backGroundImageView", backGroundImageView_},
                           {"_playOrPauseButton", playOrPauseButton_},
                           {"_progressScubber", progressScubber_},
                           {"_availableProgressScubber", availableProgressScubber_},
                           {"_presentationSelectionButton", presentationSelectionButton_},
                           {"_startTimeLabel", startTimeLabel_},
                           {"_totalDurationLabel", totalDurationLabel_},
                           {"_volumenControlButton", volumenControlButton_},
                           {"_timeShiftProgressScubber", timeShiftProgressScubber_},
                           {"_timeShiftStartTimeLabel", timeShiftStartTimeLabel_},
                           {"_timeShiftTotalTimeLabel", timeShiftTotalTimeLabel_},
                           {"_chatroomSwitch", chatroomSwitch_}};
    if (appearenceStyle_ == kPlaybackHD) {
        subViewsDictionary_["_streamListHDButton"] = streamListHDButton_;
        subViewsDictionary_["_excerptsHDButton"] = excerptsHDButton_;
    }
}

std::string QMMediaPlayerPlaybackControlPanel::pictureName(const std::string& base) const {
    return appearenceStyle_ == kPlaybackCompact ? base : base + "_ipad";
}

std::shared_ptr<ui::Slider> QMMediaPlayerPlaybackControlPanel::makeScrubber(bool thumbVisible) const {
    std::shared_ptr<ui::Slider> scrubber;
    if (appearenceStyle_ == kPlaybackHD) {
        scrubber = std::make_shared<QMMediaPlayerSlider>();
    } else {
        scrubber = std::make_shared<ui::Slider>();
    }
    scrubber->setMinimumValue(0);
    scrubber->setMaximumValue(1);
    scrubber->setValue(0);
    scrubber->setContinuous(true);
    scrubber->setEnabled(false);
    auto clear = QMMediaPlayerUtilities::imageWithColor(ui::Color::clearColor());
    scrubber->setThumbImage(thumbVisible ? ui::Image::named("player_ic_point") : clear);
    scrubber->setThumbImage(clear, ui::ControlState::Disabled);
    return scrubber;
}

void QMMediaPlayerPlaybackControlPanel::makeSubviews() {
    backGroundImageView_ = std::make_shared<ui::ImageView>();

    playOrPauseButton_ = makeButton(pictureName("player_bt_play").c_str(), pictureName("player_bt_play_press").c_str());
    playOrPauseButton_->setEnabled(false);
    playOrPauseButton_->addTarget(
        this, [this](ui::Control& sender) { didTapOnPlayOrPause(static_cast<ui::Button*>(&sender)); },
        ui::ControlEvent::TouchUpInside);

    availableProgressScubber_ = makeScrubber(false);
    availableProgressScubber_->setMaximumTrackTintColor(htmlColor("#b5b5b5", 0.6));
    availableProgressScubber_->setMinimumTrackTintColor(htmlColor("#efeff4"));

    progressScubber_ = makeScrubber(true);
    progressScubber_->setMaximumTrackTintColor(ui::Color::clearColor());
    progressScubber_->setMinimumTrackTintColor(htmlColor("#29c4c6"));

    presentationSelectionButton_ = makeButton("find_ic_full-screen_nor", "find_ic_full-screen_press");
    presentationSelectionButton_->addTarget(
        this, [this](ui::Control&) { changeFullScreenAction(); }, ui::ControlEvent::TouchUpInside);

    startTimeLabel_ = makeTimeLabel(ui::TextAlignment::Left);
    totalDurationLabel_ = makeTimeLabel(ui::TextAlignment::Right);

    volumenControlButton_ = makeButton("player_bt_sound");
    volumenControlButton_->setHidden(true);
    volumenControlButton_->addTarget(
        this, [this](ui::Control&) { soundClick(); }, ui::ControlEvent::TouchUpInside);
    updateVolume(fetchSystemVolume(), true);

    timeShiftProgressScubber_ = makeScrubber(true);
    timeShiftProgressScubber_->setMaximumTrackTintColor(htmlColor("#b5b5b5", 0.6));
    timeShiftProgressScubber_->setMinimumTrackTintColor(htmlColor("#29c4c6"));
    timeShiftProgressScubber_->setHidden(true);
    for (const auto& scrubber : {progressScubber_, timeShiftProgressScubber_}) {
        scrubber->addTarget(
            this, [this](ui::Control& sender) { sliderTouchUp(static_cast<ui::Slider&>(sender)); },
            ui::ControlEvent::TouchUpInside | ui::ControlEvent::TouchUpOutside | ui::ControlEvent::TouchCancel);
        scrubber->addTarget(
            this, [this](ui::Control& sender) { sliderValueChanged(static_cast<ui::Slider&>(sender)); },
            ui::ControlEvent::ValueChanged);
    }

    timeShiftStartTimeLabel_ = makeTimeLabel(ui::TextAlignment::Left);
    timeShiftTotalTimeLabel_ = makeTimeLabel(ui::TextAlignment::Left);
    setAllHidden({timeShiftStartTimeLabel_, timeShiftTotalTimeLabel_}, true);

    chatroomSwitch_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    chatroomSwitch_->setSelected(true);
    chatroomSwitch_->setHidden(true);
    chatroomSwitch_->setBackgroundImage(ui::Image::named("bullet_close_ic"));
    chatroomSwitch_->setBackgroundImage(ui::Image::named("bullet_open_ic"), ui::ControlState::Selected);
    chatroomSwitch_->setBackgroundImage(ui::Image::named("bullet_open_ic"), ui::ControlState::Highlighted);
    chatroomSwitch_->addTarget(
        this, [this](ui::Control&) { switchAction(); }, ui::ControlEvent::TouchUpInside);

    for (const auto& view :
         ViewList{backGroundImageView_, playOrPauseButton_, availableProgressScubber_, progressScubber_,
                  presentationSelectionButton_, startTimeLabel_, totalDurationLabel_, volumenControlButton_,
                  timeShiftProgressScubber_, timeShiftStartTimeLabel_, timeShiftTotalTimeLabel_, chatroomSwitch_}) {
        addSubview(view);
    }
}

void QMMediaPlayerPlaybackControlPanel::makeHDButtons() {
    auto make = [this](const char* title, void (QMMediaPlayerPlaybackControlPanel::*action)(ui::Button&)) {
        auto button = std::make_shared<QMMediaPlayerButton>(ui::ButtonType::Custom);
        button->layer().setCornerRadius(2);
        button->layer().setBorderWidth(1);
        button->layer().setBorderColor(htmlColor("#ffffff"));
        button->setTitle(title);
        button->titleLabel()->setFont(ui::Font::systemFont(14));
        button->setTitleColor(htmlColor("#29c4c6"), ui::ControlState::Highlighted);
        button->addTarget(
            this, [this, action](ui::Control& sender) { (this->*action)(static_cast<ui::Button&>(sender)); },
            ui::ControlEvent::TouchUpInside);
        return button;
    };
    excerptsHDButton_ = make("相关", &QMMediaPlayerPlaybackControlPanel::excerptsHDButtonAction);
    streamListHDButton_ = make("标清", &QMMediaPlayerPlaybackControlPanel::streamListHDButtonAction);
}

// ---- values from the page

void QMMediaPlayerPlaybackControlPanel::onMain(std::function<void(QMMediaPlayerPlaybackControlPanel&)> change) {
    auto& loop = foundation::RunLoop::main();
    if (loop.isLoopThread()) {
        change(*this);
        return;
    }
    std::weak_ptr<ui::View> weak = weak_from_this();
    loop.post([weak, change = std::move(change)] {
        if (auto panel = weak.lock()) change(static_cast<QMMediaPlayerPlaybackControlPanel&>(*panel));
    });
}

std::string QMMediaPlayerPlaybackControlPanel::timeText(double seconds, double reference) {
    return reference >= kHoursFrom ? QMMediaPlayerUtilities::translateToHHMMSSText(seconds)
                                   : QMMediaPlayerUtilities::translateToMMSSText(seconds);
}

void QMMediaPlayerPlaybackControlPanel::setIsPlay(bool play) {
    if (isPlay_.exchange(play) == play) return;
    // The pictures follow the value the panel holds when the change runs,
    // so updates from two threads cannot leave a stale picture behind.
    onMain([](QMMediaPlayerPlaybackControlPanel& panel) { panel.showPlayPictures(); });
}

void QMMediaPlayerPlaybackControlPanel::showPlayPictures() {
    if (!playOrPauseButton_) return;
    const std::string base = isPlay_.load() ? "player_bt_pause" : "player_bt_play";
    playOrPauseButton_->setImage(ui::Image::named(pictureName(base)));
    playOrPauseButton_->setImage(ui::Image::named(pictureName(base + "_press")), ui::ControlState::Highlighted);
}

void QMMediaPlayerPlaybackControlPanel::updateDuration(double duration, double currentPlayTime, double availableTime) {
    if (sliderValueChanged_.load()) return;
    duration_ = duration;
    playTime_ = currentPlayTime;
    availableTime_ = availableTime;
    onMain([](QMMediaPlayerPlaybackControlPanel& panel) {
        panel.playOrPauseButton_->setEnabled(true);
        panel.progressScubber_->setEnabled(true);
    });
    if (!isKnownLength(duration)) return;
    double played = currentPlayTime;
    // After a scrub the player still reports where it was: show the target once.
    if (float pending = seekTime_.exchange(0); pending != 0) played = pending;
    position_ = float(played / duration);
    onMain([duration, played, availableTime](QMMediaPlayerPlaybackControlPanel& panel) {
        panel.availableProgressScubber_->setValue(availableTime / duration);
        panel.progressScubber_->setValue(played / duration);
        panel.startTimeLabel_->setText(timeText(played, duration));
        panel.totalDurationLabel_->setText(timeText(duration, duration));
    });
}

void QMMediaPlayerPlaybackControlPanel::updateTimeShiftTime(double window) {
    if (sliderValueChanged_.load()) return;
    totalTime_ = float(window);
    onMain([](QMMediaPlayerPlaybackControlPanel& panel) {
        panel.playOrPauseButton_->setEnabled(true);
        panel.timeShiftProgressScubber_->setEnabled(true);
    });
    if (!isKnownLength(window)) return;
    const double shown = window - timeshiftPosition_.load();
    onMain([window, shown](QMMediaPlayerPlaybackControlPanel& panel) {
        panel.timeShiftProgressScubber_->setValue(shown / window);
        panel.timeShiftStartTimeLabel_->setText(timeText(shown, window));
        panel.timeShiftTotalTimeLabel_->setText(timeText(window, window));
    });
}

void QMMediaPlayerPlaybackControlPanel::updateDuration(double duration, double pendingTime) {
    sliderValueChanged_ = true;
    onMain([duration, pendingTime](QMMediaPlayerPlaybackControlPanel& panel) {
        if (isKnownLength(duration)) panel.progressScubber_->setValue(pendingTime / duration);
        panel.startTimeLabel_->setText(timeText(pendingTime, duration));
    });
}

void QMMediaPlayerPlaybackControlPanel::updateTotal(double window, double point) {
    sliderValueChanged_ = true;
    onMain([window, point](QMMediaPlayerPlaybackControlPanel& panel) {
        if (isKnownLength(window)) panel.timeShiftProgressScubber_->setValue(point / window);
        panel.timeShiftStartTimeLabel_->setText(timeText(point, window));
    });
}

void QMMediaPlayerPlaybackControlPanel::resumeShownPlaying() {
    if (!isPlay()) setIsPlay(true);
}

void QMMediaPlayerPlaybackControlPanel::endPendingTime(double target) {
    sliderValueChanged_ = false;
    resumeShownPlaying();
    auto delegate = delegate_.lock();
    const double duration = duration_.load();
    // A swipe can end before the first progress update told the length.
    if (!delegate || !isKnownLength(duration) || !std::isfinite(target)) return;
    seekTime_ = float(target);
    delegate->playbackControlDidScrubToPosition(*this, float(target / duration));
}

void QMMediaPlayerPlaybackControlPanel::endTimeshift(double secondsBehindLive) {
    sliderValueChanged_ = false;
    resumeShownPlaying();
    auto delegate = delegate_.lock();
    if (!delegate) return;
    timeshiftPosition_ = float(secondsBehindLive);
    delegate->playbackControlDidTimeShiftToPosition(*this, float(secondsBehindLive));
}

std::optional<std::string> QMMediaPlayerPlaybackControlPanel::volumeImageName(float volume, bool isHidden,
                                                                              long appearenceStyle) {
    std::string name;
    if (volume == 0) {
        name = "player_bt_mute";
    } else if (volume > 0 && volume < 0.5f) {
        name = "player_bt_sound3";
    } else if (volume >= 0.5f && volume < 1) {
        name = "player_bt_sound2";
    } else if (volume == 1) {
        name = "player_bt_sound";
    } else {
        return std::nullopt;
    }
    if (!isHidden) name += "_press";
    if (appearenceStyle != kPlaybackCompact) name += "_ipad";
    return name;
}

void QMMediaPlayerPlaybackControlPanel::updateVolume(float volume, bool isHidden) {
    auto name = volumeImageName(volume, isHidden, appearenceStyle_);
    if (!name) return;
    onMain([name = *name](QMMediaPlayerPlaybackControlPanel& panel) {
        panel.volumenControlButton_->setImage(ui::Image::named(name));
    });
}

float QMMediaPlayerPlaybackControlPanel::fetchSystemVolume() { return QMMediaSessionVolume::sharedVolume().volume(); }

void QMMediaPlayerPlaybackControlPanel::resetSubViewsHiddenState() {
    const bool live = isLiveModel_;
    setAllHidden({progressScubber_, availableProgressScubber_, startTimeLabel_, totalDurationLabel_}, live);
    if (!live) setAllHidden({timeShiftProgressScubber_, timeShiftStartTimeLabel_, timeShiftTotalTimeLabel_}, true);
    if (isSupportTimeShift_)
        setAllHidden({timeShiftProgressScubber_, timeShiftStartTimeLabel_, timeShiftTotalTimeLabel_}, false);
}

// ---- the user's actions

void QMMediaPlayerPlaybackControlPanel::didTapOnPlayOrPause(ui::Button* sender) {
    setIsPlay(!isPlay());
    auto delegate = delegate_.lock();
    if (!delegate) return;
    if (isPlay()) {
        delegate->playbackControlDidTapPlay(*this, sender);
    } else {
        delegate->playbackControlDidTapPause(*this, sender);
    }
}

void QMMediaPlayerPlaybackControlPanel::changeFullScreenAction() {
    isFullScreen_ = true;
    if (auto delegate = delegate_.lock()) delegate->playbackControlDidSelectPresentationMode(*this, !isFullScreen_);
}

void QMMediaPlayerPlaybackControlPanel::soundClick() {
    if (auto delegate = delegate_.lock()) delegate->playbackControlDidTapVolume(*this, *volumenControlButton_);
}

void QMMediaPlayerPlaybackControlPanel::switchAction() {
    chatroomSwitch_->setSelected(!chatroomSwitch_->isSelected());
    if (auto delegate = delegate_.lock())
        delegate->playbackControlDidChangeSwitchValue(*this, chatroomSwitch_->isSelected());
}

void QMMediaPlayerPlaybackControlPanel::excerptsHDButtonAction(ui::Button& sender) {
    if (auto delegate = delegate_.lock()) delegate->playbackControlPanelDidTapOnExcerptsHDButton(*this, sender);
}

void QMMediaPlayerPlaybackControlPanel::streamListHDButtonAction(ui::Button& sender) {
    if (auto delegate = delegate_.lock()) delegate->playbackControlPanelDidTapOnStreamListHDButton(*this, sender);
}

void QMMediaPlayerPlaybackControlPanel::sliderValueChanged(ui::Slider& sender) {
    if (&sender == progressScubber_.get()) {
        startTimeLabel_->setText(timeText(sender.value() * duration_.load(), duration_.load()));
        sliderValueChanged_ = true;
    } else if (&sender == timeShiftProgressScubber_.get()) {
        timeShiftStartTimeLabel_->setText(timeText(sender.value() * totalTime(), totalTime()));
        sliderValueChanged_ = true;
    }
    if (auto delegate = delegate_.lock()) delegate->playbackControlScrubbing(*this);
}

void QMMediaPlayerPlaybackControlPanel::sliderTouchUp(ui::Slider& sender) {
    const double value = sender.value();
    if (&sender == progressScubber_.get()) {
        sliderValueChanged_ = false;
        resumeShownPlaying();
        const double duration = duration_.load();
        auto delegate = delegate_.lock();
        if (delegate && hasTrack(sender) && isKnownLength(duration) && std::isfinite(value)) {
            seekTime_ = float(value * duration);
            delegate->playbackControlDidScrubToPosition(*this, float(value));
        }
    } else if (&sender == timeShiftProgressScubber_.get()) {
        sliderValueChanged_ = false;
        resumeShownPlaying();
        const double window = totalTime();
        auto delegate = delegate_.lock();
        if (delegate && hasTrack(sender) && isKnownLength(window) && std::isfinite(value)) {
            timeshiftPosition_ = float((1 - value) * window);
            delegate->playbackControlDidTimeShiftToPosition(*this, timeshiftPosition());
        }
    }
    if (auto delegate = delegate_.lock()) delegate->playbackControlEndScrubbing(*this);
}

// ---- layout

void QMMediaPlayerPlaybackControlPanel::setTimeFonts(double size) {
    for (const auto& label : {startTimeLabel_, totalDurationLabel_, timeShiftStartTimeLabel_, timeShiftTotalTimeLabel_})
        label->setFont(ui::Font{"Helvetica", size});
}

void QMMediaPlayerPlaybackControlPanel::updateConstraints() {
    ui::Control::updateConstraints();
    layout_.removeAll();
    if (isFullScreen_) {
        setTimeFonts(12);
        layoutLandscape();
    } else {
        setTimeFonts(appearenceStyle_ == kPlaybackCompact ? 7 : 9);
        layoutEmbedded();
    }
}

void QMMediaPlayerPlaybackControlPanel::placeScrubberRow(double sideGap, const std::shared_ptr<ui::View>& leftmost,
                                                         const std::shared_ptr<ui::View>& rightEnd,
                                                         double gapToRightEnd) {
    auto fullHeight = [](ui::ConstraintMaker& make) {
        make.top().equalTo(0);
        make.bottom().equalTo(0);
    };
    // The on-demand and the time-shift controls share the places; only
    // one set is visible at a time.
    for (const auto& label : {startTimeLabel_, timeShiftStartTimeLabel_}) {
        layout_.install(label, [&](ui::ConstraintMaker& make) {
            make.left().equalTo(ui::rightOf(leftmost));
            fullHeight(make);
        });
    }
    for (const auto& label : {totalDurationLabel_, timeShiftTotalTimeLabel_}) {
        layout_.install(label, [&](ui::ConstraintMaker& make) {
            make.right().equalTo(ui::leftOf(rightEnd)).offset(-gapToRightEnd);
            fullHeight(make);
        });
    }
    layout_.install(progressScubber_, [&](ui::ConstraintMaker& make) {
        make.left().equalTo(ui::rightOf(startTimeLabel_)).offset(sideGap);
        make.right().equalTo(ui::leftOf(totalDurationLabel_)).offset(-sideGap);
        fullHeight(make);
    });
    layout_.install(availableProgressScubber_,
                    [&](ui::ConstraintMaker& make) { make.edges().equalTo(progressScubber_); });
    layout_.install(timeShiftProgressScubber_, [&](ui::ConstraintMaker& make) {
        make.left().equalTo(ui::rightOf(timeShiftStartTimeLabel_)).offset(sideGap);
        make.right().equalTo(ui::leftOf(timeShiftTotalTimeLabel_)).offset(-sideGap);
        fullHeight(make);
    });
}

void QMMediaPlayerPlaybackControlPanel::placeAtEdge(const std::shared_ptr<ui::View>& view, ui::LayoutAttribute edge,
                                                    double width) {
    layout_.install(view, [&](ui::ConstraintMaker& make) {
        (edge == ui::LayoutAttribute::Left ? make.left() : make.right()).equalTo(0);
        make.top().bottom().equalTo(0);
        make.width().equalTo(width);
    });
}

void QMMediaPlayerPlaybackControlPanel::layoutEmbedded() {
    if (appearenceStyle_ == kPlaybackHD) {
        QMMediaPlayerLayoutPass::detach(*this, {excerptsHDButton_, streamListHDButton_});
    }
    setBackgroundColor(ui::Color::clearColor());
    backGroundImageView_->setBackgroundColor(htmlColor("#000000", 0.7));
    backGroundImageView_->setHidden(false);
    resetSubViewsHiddenState();
    presentationSelectionButton_->setHidden(false);
    setAllHidden({volumenControlButton_, chatroomSwitch_}, true);

    auto self = shared_from_this();
    layout_.install(backGroundImageView_, [&](ui::ConstraintMaker& make) { make.edges().equalTo(self); });
    placeAtEdge(playOrPauseButton_, ui::LayoutAttribute::Left, 49);
    placeAtEdge(presentationSelectionButton_, ui::LayoutAttribute::Right, 49);
    placeScrubberRow(6, playOrPauseButton_, presentationSelectionButton_, 0);
}

void QMMediaPlayerPlaybackControlPanel::layoutLandscape() {
    const bool hd = appearenceStyle_ == kPlaybackHD;
    setBackgroundColor(hd ? htmlColor("#222e36", 0.7) : htmlColor("#000000", 0.7));
    if (hd) {
        QMMediaPlayerLayoutPass::attach(*this, {excerptsHDButton_, streamListHDButton_});
    }
    backGroundImageView_->setBackgroundColor(ui::Color::clearColor());
    backGroundImageView_->setHidden(true);
    resetSubViewsHiddenState();
    presentationSelectionButton_->setHidden(true);
    volumenControlButton_->setHidden(false);
    chatroomSwitch_->setHidden(!isSupportChatroom_);

    placeAtEdge(playOrPauseButton_, ui::LayoutAttribute::Left, 59);
    placeAtEdge(volumenControlButton_, ui::LayoutAttribute::Right, 59);

    // Right to left from the volume button: the switch, then the HD buttons.
    struct Slot {
        std::shared_ptr<ui::View> view;
        double width;
    };
    std::vector<Slot> slots;
    if (isSupportChatroom_) slots.push_back({chatroomSwitch_, hd ? 60.0 : 51.0});
    if (hd) {
        for (const auto& button : {streamListHDButton_, excerptsHDButton_})
            if (!button->isHidden()) slots.push_back({button, 58});
    }
    // The gap right of the nearest slot and between slots; the compact switch sits against the volume button.
    const double gapToVolume = hd ? 18 : 0;
    const double gapBetween = 28;
    const double gapToLabel = hd ? 28 : 18;
    const double slotHeight = hd ? 27 : 23;
    std::shared_ptr<ui::View> rightNeighbour = volumenControlButton_;
    double gap = gapToVolume;
    for (const auto& slot : slots) {
        layout_.install(slot.view, [&](ui::ConstraintMaker& make) {
            make.right().equalTo(ui::leftOf(rightNeighbour)).offset(-gap);
            make.width().equalTo(slot.width);
            make.height().equalTo(slotHeight);
            make.centerY().equalTo(0);
        });
        rightNeighbour = slot.view;
        gap = gapBetween;
    }
    placeScrubberRow(18, playOrPauseButton_, rightNeighbour, slots.empty() ? 0 : gapToLabel);
}
