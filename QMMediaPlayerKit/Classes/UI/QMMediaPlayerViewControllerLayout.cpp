// The page's controls: how they are built when the view loads, laid out in
// the embedded and the full-screen presentation, shown and hidden (tap,
// six-second auto-hide), and the pinch and the two side pickers.
#include <any>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamSchedulingMetadata.h"
#include "QMMediaPlayerKit/Classes/UI/PXBulletView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaBulletInputView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaEpisodePickerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaIndicatorView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerButton.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerCaptionControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerPlaybackControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerProgressView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerVolumeControl.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaQualityPickerView.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace {

constexpr unsigned kSelectedAndHighlighted = ui::ControlState::Selected | ui::ControlState::Highlighted;

std::shared_ptr<ui::Image> image(const char* name) { return ui::Image::named(name); }

void onTouchUpInside(const std::shared_ptr<ui::Button>& button, const void* target, std::function<void()> action) {
    button->addTarget(
        target, [action = std::move(action)](ui::Control&) { action(); }, ui::ControlEvent::TouchUpInside);
}

// The set as the excerpts rule sees it: a list or lists by day, or nothing.
std::optional<size_t> elementCount(const std::any& set) {
    if (auto list = std::any_cast<QMMediaEpisodePickerView::Requests>(&set)) return list->size();
    if (auto byDay = std::any_cast<QMMediaEpisodePickerView::RequestsByDay>(&set)) return byDay->size();
    return std::nullopt;
}

std::any asAny(const QMMediaPlayerViewController::PlayRequestSet& set) {
    if (auto list = std::get_if<QMMediaEpisodePickerView::Requests>(&set)) return *list;
    if (auto byDay = std::get_if<QMMediaEpisodePickerView::RequestsByDay>(&set)) return *byDay;
    return {};
}

}  // namespace

// ---- building the controls

void QMMediaPlayerViewController::makeBulletViews() {
    bulletView_ = std::make_shared<PXBulletView>();
    bulletView_->setUserInteractionEnabled(false);
    bulletView_->setHidden(!(isFullScreenController_ && isChatroomActive_));
    bulletView_->setDataSource(std::shared_ptr<PXBulletViewDataSource>(shared_from_this(), this));
    view()->addSubview(bulletView_);
    const double height = isHD() ? 150 : 104;
    bulletView_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.left().equalTo(0);
        make.right().equalTo(0);
        make.top().equalTo(20);
        make.height().equalTo(height);
    });

    bulletInputView_ = std::make_shared<QMMediaBulletInputView>(ui::Rect{0, 0, view()->bounds().size.width, 64});
    bulletInputView_->setHidden(true);
    onTouchUpInside(bulletInputView_->cancelButton(), this,
                    [this] { cancelBulletInput(bulletInputView_->cancelButton().get()); });
    onTouchUpInside(bulletInputView_->sendButton(), this,
                    [this] { sendButtonAction(*bulletInputView_->sendButton()); });
    bulletInputView_->setDelegate(std::shared_ptr<QMMediaBulletInputViewDelegate>(shared_from_this(), this));
    view()->addSubview(bulletInputView_);
    bulletInputView_->makeConstraints([](ui::ConstraintMaker& make) {
        make.left().equalTo(0);
        make.right().equalTo(0);
        make.top().equalTo(0);
        make.height().equalTo(64);
    });
}

void QMMediaPlayerViewController::makeCaptionPanel() {
    mediaPlayerNavigationBar_ = std::make_shared<QMMediaPlayerCaptionControlPanel>(appearenceStyle_);
    auto& caption = *mediaPlayerNavigationBar_;
    caption.setDelegate(std::shared_ptr<QMMediaPlayerCaptionControlPanelDelegate>(shared_from_this(), this));
    caption.setIsShowInProtraitStyle(needsNavBarInPortraitForiPad_);
    caption.bufferButton()->setHidden(true);
    if (isHD() && caption.backToLiveButton()) caption.backToLiveButton()->setHidden(true);
    if (!isHD()) {
        if (caption.streamListButton()) caption.streamListButton()->setHidden(true);
        if (caption.excerptsButton()) caption.excerptsButton()->setHidden(true);
    }
    view()->addSubview(mediaPlayerNavigationBar_);
    updateExcerptsButtonWithRequestSet(asAny(playRequestSet_));
}

void QMMediaPlayerViewController::makePlaybackPanel() {
    mediaPlayerControlBar_ = std::make_shared<QMMediaPlayerPlaybackControlPanel>(appearenceStyle_);
    auto& panel = *mediaPlayerControlBar_;
    if (isHD()) {
        if (panel.streamListHDButton()) panel.streamListHDButton()->setHidden(true);
        if (panel.excerptsHDButton()) panel.excerptsHDButton()->setHidden(true);
    }
    panel.setDelegate(std::shared_ptr<QMMediaPlayerControlDelegate>(shared_from_this(), this));
    panel.setSeekTime(0);
    panel.setIsSupportChatroom(needsChatroomSwitch_);
    if (panel.chatroomSwitch()) panel.chatroomSwitch()->setSelected(isChatroomActive_);
    panel.setIsFullScreen(false);
    view()->addSubview(mediaPlayerControlBar_);
}

void QMMediaPlayerViewController::makeBulletEditButton() {
    bulletEditButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    bulletEditButton_->setImage(image("chat_button_normal_"));
    bulletEditButton_->setImage(image("chat_button_click_"), ui::ControlState::Selected);
    bulletEditButton_->setImage(image("chat_button_click_"), ui::ControlState::Highlighted);
    bulletEditButton_->setImage(image("chat_button_click_"), kSelectedAndHighlighted);
    onTouchUpInside(bulletEditButton_, this, [this] { bulletEditAction(*bulletEditButton_); });
    bulletEditButton_->setHidden(true);
    view()->addSubview(bulletEditButton_);
    bulletEditButton_->makeConstraints([](ui::ConstraintMaker& make) {
        make.size().equalTo(ui::Size{40, 40});
        make.right().equalTo(-10);
        make.centerY().equalTo(0);
    });
}

void QMMediaPlayerViewController::makeSoundControlView() {
    soundControlView_ = std::make_shared<QMMediaPlayerVolumeControl>(appearenceStyle_);
    soundControlView_->setHidden(true);
    auto& slider = *soundControlView_->slider();
    slider.addTarget(
        this, [this](ui::Control& sender) { soundSliderValueChanged(static_cast<ui::Slider&>(sender)); },
        ui::ControlEvent::ValueChanged);
    slider.addTarget(
        this, [this](ui::Control& sender) { soundSlidersTouchUp(static_cast<ui::Slider&>(sender)); },
        ui::ControlEvent::TouchUpInside | ui::ControlEvent::TouchUpOutside | ui::ControlEvent::TouchCancel);
    view()->addSubview(soundControlView_);
    const double width = isHD() ? 36 : 30;
    const double height = isHD() ? 165 : 130;
    const double bottom = isHD() ? 67 : 57;
    soundControlView_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.width().equalTo(width);
        make.height().equalTo(height);
        make.right().equalTo(-15);
        make.bottom().equalTo(-bottom);
    });
}

void QMMediaPlayerViewController::makeTimeshiftTipsButton() {
    timeshiftTipsButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    timeshiftTipsButton_->setBackgroundImage(image("playback_image_bg"));
    timeshiftTipsButton_->setTitle(kTimeshiftTipsTitle);
    timeshiftTipsButton_->titleLabel()->setFont(ui::Font::systemFont(9));
    timeshiftTipsButton_->setTitleEdgeInsets({-5, 0, 5, 0});
    timeshiftTipsButton_->setHidden(true);
    view()->addSubview(timeshiftTipsButton_);
}

void QMMediaPlayerViewController::makeRevertTimeShiftButton() {
    revertTimeShiftButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    revertTimeShiftButton_->layer().setCornerRadius(2);
    revertTimeShiftButton_->layer().setBorderWidth(1);
    revertTimeShiftButton_->layer().setBorderColor(QMMediaPlayerUtilities::colorWithHTMLColorMark("#ffffff", 1));
    revertTimeShiftButton_->setTitle(kRevertTimeShiftTitle);
    revertTimeShiftButton_->setBackgroundColor(QMMediaPlayerUtilities::colorWithHTMLColorMark("#000000", 0.7));
    revertTimeShiftButton_->titleLabel()->setFont(ui::Font::systemFont(12));
    revertTimeShiftButton_->setHidden(true);
    onTouchUpInside(revertTimeShiftButton_, this, [this] { revertTimeShiftButtonClicked(*revertTimeShiftButton_); });
    view()->addSubview(revertTimeShiftButton_);
}

void QMMediaPlayerViewController::makeActivityIndicator() {
    activityIndicatorView_ = std::make_shared<QMMediaIndicatorView>();
    activityIndicatorView_->setBackgroundColor(ui::Color::clearColor());
    activityIndicatorView_->setHidesWhenStopped(true);
    activityIndicatorView_->setTintColor(ui::Color::rgb(41, 196, 198));
    mediaPlayerView_->addSubview(activityIndicatorView_);
    const double side = appearenceStyle_ == kAppearenceStyleCompact ? 25 : 35;
    auto display = mediaPlayerView_;
    activityIndicatorView_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.center().equalTo(display);
        make.size().equalTo(ui::Size{side, side});
    });
}

void QMMediaPlayerViewController::makeBackButton() {
    backButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    onTouchUpInside(backButton_, this, [this] { backButtonAction(*backButton_); });
    backButton_->setHidden(!needsBackButtonInPortrait_);
    view()->addSubview(backButton_);
}

void QMMediaPlayerViewController::makeProgressView() {
    progressView_ = std::make_shared<QMMediaPlayerProgressView>(appearenceStyle_);
    progressView_->setHidden(true);
    mediaPlayerView_->addSubview(progressView_);
    const ui::Size size = isHD() ? ui::Size{200, 130} : ui::Size{145, 108};
    auto display = mediaPlayerView_;
    progressView_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.center().equalTo(display);
        make.size().equalTo(size);
    });
}

void QMMediaPlayerViewController::makeSubViewsDictionary() {
    subViewsDictionary_ = {{"_mediaPlayerView", mediaPlayerView_},
                           {"_mediaPlayerNavigationBar", mediaPlayerNavigationBar_},
                           {"_mediaPlayerControlBar", mediaPlayerControlBar_},
                           {"_activityIndicatorView", activityIndicatorView_},
                           {"_backButton", backButton_},
                           {"_timeshiftTipsButton", timeshiftTipsButton_},
                           {"_revertTimeShiftButton", revertTimeShiftButton_},
                           {"_bulletView", bulletView_},
                           {"_bulletEditButton", bulletEditButton_}};
    updateViewConstraints();
}

// ---- full screen

void QMMediaPlayerViewController::transitionToFullScreenModel(bool fullScreen) {
    isFullScreenController_ = fullScreen;
    if (!isViewLoaded()) return;
    bulletEditButton_->setHidden(shouldHideEditItem());
    bulletView_->setHidden(!(fullScreen && isChatroomActive_));
    mediaPlayerControlBar_->setIsFullScreen(fullScreen);
    mediaPlayerControlBar_->setNeedsUpdateConstraints();
    mediaPlayerNavigationBar_->setIsFullScreen(fullScreen);
    mediaPlayerNavigationBar_->setNeedsUpdateConstraints();
    if (!fullScreen) {
        cancelBulletInput(nullptr);
        bulletView_->clearBuffer();
    }
    updateViewConstraints();
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
}

// ---- layout passes

void QMMediaPlayerViewController::updateViewConstraints() {
    layout_.removeAll();
    if (isFullScreenController_)
        addLandscapeContraints();
    else
        addPortraitConstraints();
}

void QMMediaPlayerViewController::applyBackButtonImages(bool fullScreen) {
    if (fullScreen) {
        backButton_->setImage(image("bt_back"));
        backButton_->setImage(image("bt_back_press"), ui::ControlState::Highlighted);
    } else if (displayCloseButton_) {
        backButton_->setImage(image("close_video"));
        backButton_->setImage(image("close_video_press"), ui::ControlState::Highlighted);
    } else {
        backButton_->setImage(image("miniplayer_bt_back_nor"));
        backButton_->setImage(image("miniplayer_bt_back_press"), ui::ControlState::Highlighted);
    }
}

void QMMediaPlayerViewController::applyTimeshiftTipsLook(bool fullScreen) {
    if (fullScreen && isHD()) {
        timeshiftTipsButton_->setBackgroundImage(image("playback_image_bg_iPad"));
        timeshiftTipsButton_->setBackgroundImage(image("playback_image_bg_iPad"), ui::ControlState::Highlighted);
        timeshiftTipsButton_->titleLabel()->setFont(ui::Font::systemFont(12));
    } else {
        timeshiftTipsButton_->setBackgroundImage(image("playback_image_bg"));
        timeshiftTipsButton_->titleLabel()->setFont(ui::Font::systemFont(9));
    }
}

void QMMediaPlayerViewController::updatePortraitSubviewsHiddenState() {
    applyTimeshiftTipsLook(false);
    applyBackButtonImages(false);
    if (qualityPickerView_) qualityPickerView_->setHidden(true);
    if (episodePickerView_) episodePickerView_->setHidden(true);
    soundControlView_->setHidden(true);
    backButton_->setHidden(!needsBackButtonInPortrait_);
    if (mediaPlayerControlBar_->isSupportTimeShift()) {
        if (isOnTimeShiftModel_)
            timeshiftTipsButton_->setHidden(true);
        else if (!mediaPlayerNavigationBar_->isHidden())
            timeshiftTipsButton_->setHidden(!timeshiftTipsAllowed());
    }
}

void QMMediaPlayerViewController::updateLandscapeSubviewsHiddenState() {
    applyTimeshiftTipsLook(true);
    applyBackButtonImages(true);
    backButton_->setHidden(mediaPlayerControlBar_->isHidden());
    if (qualityPickerView_) qualityPickerView_->setHidden(true);
    if (episodePickerView_) episodePickerView_->setHidden(true);
    updateSoundViewComponents();
    onMain([](QMMediaPlayerViewController& self) {
        const bool panelShown = !self.mediaPlayerControlBar_->isHidden();
        if (panelShown && !self.revertTimeShiftButton_->isHidden())
            self.view()->bringSubviewToFront(self.revertTimeShiftButton_.get());
        self.statusBarHidden_ = !panelShown;
        self.setNeedsStatusBarAppearanceUpdate();
    });
}

void QMMediaPlayerViewController::addPortraitConstraints() {
    updatePortraitSubviewsHiddenState();
    auto panel = mediaPlayerControlBar_;
    const double tipsRight = timeshiftTipsButtonRight();
    const double revertRight = (!isHD() && isDetectedAirPlay_) ? 60 : 10;
    layout_.install(mediaPlayerNavigationBar_, [](ui::ConstraintMaker& make) {
        make.left().equalTo(0);
        make.right().equalTo(0);
        make.top().equalTo(0);
        make.height().equalTo(44);
    });
    layout_.install(backButton_, [](ui::ConstraintMaker& make) {
        make.size().equalTo(ui::Size{32, 32});
        make.left().equalTo(10);
        make.top().equalTo(5);
    });
    layout_.install(mediaPlayerControlBar_, [](ui::ConstraintMaker& make) {
        make.left().equalTo(0);
        make.right().equalTo(0);
        make.bottom().equalTo(0);
        make.height().equalTo(44);
    });
    layout_.install(timeshiftTipsButton_, [&](ui::ConstraintMaker& make) {
        make.bottom().equalTo(ui::topOf(panel));
        make.size().equalTo(ui::Size{68, 27});
        make.right().equalTo(-tipsRight);
    });
    layout_.install(revertTimeShiftButton_, [&](ui::ConstraintMaker& make) {
        make.size().equalTo(ui::Size{60, 22});
        make.top().equalTo(10);
        make.right().equalTo(-revertRight);
    });
}

void QMMediaPlayerViewController::addLandscapeContraints() {
    updateLandscapeSubviewsHiddenState();
    auto panel = mediaPlayerControlBar_;
    auto caption = mediaPlayerNavigationBar_;
    const double captionHeight = isHD() ? 80 : 60;
    const double panelHeight = isHD() ? 60 : 50;
    const double backSide = isHD() ? 40 : 32;
    const double backTop = isHD() ? 30 : 20;
    const ui::Size tipsSize = isHD() ? ui::Size{100, 38} : ui::Size{68, 27};
    const double tipsRight = timeshiftTipsButtonRight();
    layout_.install(caption, [&](ui::ConstraintMaker& make) {
        make.left().equalTo(0);
        make.right().equalTo(0);
        make.top().equalTo(0);
        make.height().equalTo(captionHeight);
    });
    layout_.install(backButton_, [&](ui::ConstraintMaker& make) {
        make.size().equalTo(ui::Size{backSide, backSide});
        make.left().equalTo(10);
        make.top().equalTo(backTop);
    });
    layout_.install(panel, [&](ui::ConstraintMaker& make) {
        make.left().equalTo(0);
        make.right().equalTo(0);
        make.bottom().equalTo(0);
        make.height().equalTo(panelHeight);
    });
    layout_.install(timeshiftTipsButton_, [&](ui::ConstraintMaker& make) {
        make.bottom().equalTo(ui::topOf(panel));
        make.size().equalTo(tipsSize);
        make.right().equalTo(-tipsRight);
    });
    layout_.install(revertTimeShiftButton_, [&](ui::ConstraintMaker& make) {
        make.size().equalTo(ui::Size{60, 22});
        make.top().equalTo(ui::bottomOf(caption)).offset(15);
        make.right().equalTo(-15);
    });
    if (!panel->isHidden()) setShouldHidePlayerControls(false);
}

bool QMMediaPlayerViewController::liveProgrammeOlderThanAnHour() const {
    if (!currentStreamItem_ || !currentStreamItem_->liveStartTime()) return false;
    const double serverNow = foundation::Date::now().secondsSince1970 - timeDifference_;
    return serverNow - currentStreamItem_->liveStartTime()->secondsSince1970 > 3600;
}

double QMMediaPlayerViewController::timeshiftTipsButtonRight() const {
    const bool hasStart = currentStreamItem_ && currentStreamItem_->liveStartTime();
    const bool older = liveProgrammeOlderThanAnHour();
    if (!isFullScreenController_) {
        if (isHD()) return older ? 60 : 50;
        return older ? 53 : 43;
    }
    if (!hasStart) return 78;
    if (isHD()) return calculateTimeshiftTipsButtonRight(older ? 1 : 0);
    if (appearenceStyle_ == kAppearenceStyleCompact) {
        if (mediaPlayerControlBar_->isSupportChatroom()) return older ? 163 : 147;
        return older ? 94 : 78;
    }
    return 78;
}

float QMMediaPlayerViewController::calculateTimeshiftTipsButtonRight(float olderThanAnHour) const {
    float right = olderThanAnHour == 0 ? 339 : 355;
    auto hidden = [](const std::shared_ptr<ui::Button>& button) { return !button || button->isHidden(); };
    const bool streamListHidden = hidden(mediaPlayerControlBar_->streamListHDButton());
    const bool excerptsHidden = hidden(mediaPlayerControlBar_->excerptsHDButton());
    const bool switchHidden = hidden(mediaPlayerControlBar_->chatroomSwitch());
    if (streamListHidden) right -= 86;
    if (excerptsHidden) right -= 86;
    if (switchHidden) right -= 88;
    if (streamListHidden && excerptsHidden && switchHidden) right -= 16;
    return right;
}

// ---- showing and hiding the panels

bool QMMediaPlayerViewController::timeshiftTipsAllowed() const {
    if (!mediaPlayerControlBar_ || !mediaPlayerControlBar_->isSupportTimeShift() || isOnTimeShiftModel_) return false;
    const auto used = foundation::UserDefaults::standard().objectForKey(kTimeshiftUsedTimesKey);
    if (!used) return true;
    return std::strtol(used->asString().c_str(), nullptr, 10) <= 1;
}

bool QMMediaPlayerViewController::shouldHideEditItem() const {
    return !(isChatroomActive_ && isFullScreenController_ && needsChatroomSwitch_ && !hidePlayerControlBar_);
}

void QMMediaPlayerViewController::hidePlaybackControls() {
    if (isDecontrolled_) return;
    setShouldHidePlayerControls(true);
}

void QMMediaPlayerViewController::showPlaybackControls() {
    if (isDecontrolled_) return;
    setShouldHidePlayerControls(false);
}

void QMMediaPlayerViewController::setShouldHidePlayerControls(bool hide) {
    onMain([hide](QMMediaPlayerViewController& self) {
        self.hidePlayerControlBar_ = hide;
        auto& panel = *self.mediaPlayerControlBar_;
        auto& caption = *self.mediaPlayerNavigationBar_;
        panel.setHidden(hide);
        caption.setHidden(hide);
        self.bulletEditButton_->setHidden(self.shouldHideEditItem());
        if (panel.isSupportTimeShift()) {
            if (self.isOnTimeShiftModel_) {
                if (self.isHD()) {
                    if (caption.backToLiveButton()) caption.backToLiveButton()->setHidden(hide);
                    caption.setNeedsUpdateConstraints();
                } else {
                    if (!hide) self.view()->bringSubviewToFront(self.revertTimeShiftButton_.get());
                    self.revertTimeShiftButton_->setHidden(hide);
                }
            } else {
                self.timeshiftTipsButton_->setHidden(hide || !self.timeshiftTipsAllowed());
            }
        }
        if (panel.isFullScreen()) {
            self.statusBarHidden_ = hide;
            self.setNeedsStatusBarAppearanceUpdate();
            self.backButton_->setHidden(hide);
            if (hide) {
                self.soundControlView_->setHidden(true);
                panel.updateVolume(float(self.soundControlView_->slider()->value()), true);
            }
            if (hide)
                self.notify(QMMediaViewControllerDelegate::Callback::PlaybackControlsDidDisappear,
                            &QMMediaViewControllerDelegate::mediaPlayerViewControllerPlaybackControlsDidDisappear);
            else
                self.notify(QMMediaViewControllerDelegate::Callback::PlaybackControlsWillAppear,
                            &QMMediaViewControllerDelegate::mediaPlayerViewControllerPlaybackControlsWillAppear);
        } else {
            self.backButton_->setHidden(!self.needsBackButtonInPortrait_);
        }
    });
}

// ---- tap and auto-hide

void QMMediaPlayerViewController::fireTimer() {
    invalidateTimer();
    kTimer_ = foundation::Timer::scheduled(kAutoHideInterval, false, [weak = weakSelf()](foundation::Timer&) {
        if (auto self = weak.lock()) self->hidePlaybackControls();
    });
}

void QMMediaPlayerViewController::invalidateTimer() {
    if (kTimer_) kTimer_->invalidate();
    kTimer_.reset();
}

void QMMediaPlayerViewController::addTapGestureRecognizer() {
    for (const auto& recognizer : mediaPlayerView_->gestureRecognizers())
        if (std::dynamic_pointer_cast<ui::TapGestureRecognizer>(recognizer)) return;
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->setNumberOfTapsRequired(1);
    tap->setNumberOfTouchesRequired(1);
    tap->addTarget(this, [weak = weakSelf()](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->handleSingleTapFrom();
    });
    mediaPlayerView_->addGestureRecognizer(tap);
}

void QMMediaPlayerViewController::removeTapGestureRecognizer() {
    std::vector<std::shared_ptr<ui::GestureRecognizer>> taps;
    for (const auto& recognizer : mediaPlayerView_->gestureRecognizers())
        if (std::dynamic_pointer_cast<ui::TapGestureRecognizer>(recognizer)) taps.push_back(recognizer);
    for (const auto& tap : taps) mediaPlayerView_->removeGestureRecognizer(tap.get());
}

void QMMediaPlayerViewController::handleSingleTapFrom() {
    if (isDecontrolled_) return;
    if (qualityPickerView_ && !qualityPickerView_->isHidden()) slidePickerOut(qualityPickerView_);
    if (episodePickerView_ && !episodePickerView_->isHidden()) slidePickerOut(episodePickerView_);
    if (!bulletInputView_->isHidden()) {
        cancelBulletInput(nullptr);
        return;
    }
    if (!hidePlayerControlBar_) {
        hidePlaybackControls();
        return;
    }
    hidePlayerControlBar_ = false;
    ui::View::animate(
        0.1,
        [weak = weakSelf()] {
            if (auto self = weak.lock()) self->showPlaybackControls();
        },
        [weak = weakSelf()](bool) {
            if (auto self = weak.lock()) self->fireTimer();
        });
}

// ---- pinch

void QMMediaPlayerViewController::addPinchGestureRecognizer() {
    auto pinch = std::make_shared<ui::PinchGestureRecognizer>();
    pinch->addTarget(this, [weak = weakSelf()](ui::GestureRecognizer& recognizer) {
        if (auto self = weak.lock()) self->handlePinch(recognizer);
    });
    mediaPlayerView_->addGestureRecognizer(pinch);
}

void QMMediaPlayerViewController::handlePinch(ui::GestureRecognizer& recognizer) {
    if (recognizer.state() != ui::GestureState::Ended) return;
    auto* pinch = dynamic_cast<ui::PinchGestureRecognizer*>(&recognizer);
    if (!pinch) return;
    // A pinch that ends in full screen without closing in asks for nothing.
    if (isFullScreenController_ && pinch->scale() >= 1) return;
    notify(QMMediaViewControllerDelegate::Callback::DidSelectFullScreenMode,
           &QMMediaViewControllerDelegate::mediaPlayerViewControllerDidSelectFullScreenMode, !isFullScreenController_);
}

// ---- the side pickers

void QMMediaPlayerViewController::slidePickerIn(const std::shared_ptr<ui::View>& picker, double width) {
    const ui::Rect bounds = view()->bounds();
    picker->setFrame({bounds.size.width, 0, width, bounds.size.height});
    view()->bringSubviewToFront(picker.get());
    if (!picker->isHidden()) return;
    hidePlaybackControls();
    picker->setHidden(false);
    ui::View::animate(kPickerSlideDuration, [picker, bounds, width] {
        picker->setFrame({bounds.size.width - width, 0, width, bounds.size.height});
    });
}

void QMMediaPlayerViewController::slidePickerOut(const std::shared_ptr<ui::View>& picker) {
    if (!picker || picker->isHidden()) return;
    const ui::Rect bounds = view()->bounds();
    const double width = picker->frame().size.width;
    ui::View::animate(
        kPickerSlideDuration,
        [picker, bounds, width] {
            picker->setFrame({bounds.size.width, 0, width, bounds.size.height});
        },
        [picker](bool) { picker->setHidden(true); });
}

void QMMediaPlayerViewController::showQualityPicker() {
    const double width = isHD() ? 280 : 150;
    const auto& candidates =
        mediaStreamSchedulingMetadata_ ? mediaStreamSchedulingMetadata_->availableQualifiedStreamItems() : std::nullopt;
    if (!candidates || candidates->empty()) return;
    if (!qualityPickerView_) {
        const ui::Rect bounds = view()->bounds();
        qualityPickerView_ =
            std::make_shared<QMMediaQualityPickerView>(ui::Rect{bounds.size.width, 0, width, bounds.size.height});
        qualityPickerView_->setAppearenceStyle(appearenceStyle_);
        qualityPickerView_->setHidden(true);
        qualityPickerView_->setDelegate(std::shared_ptr<QMMediaQualityPickerViewDelegate>(shared_from_this(), this));
        view()->addSubview(qualityPickerView_);
    }
    qualityPickerView_->setQualifiedItems(*candidates);
    slidePickerIn(qualityPickerView_, width);
}

void QMMediaPlayerViewController::dismissQualityPicker() { slidePickerOut(qualityPickerView_); }

void QMMediaPlayerViewController::showEpisodePicker() {
    const double width = isHD() ? 350 : 300;
    if (!episodePickerView_) {
        const ui::Rect bounds = view()->bounds();
        episodePickerView_ =
            std::make_shared<QMMediaEpisodePickerView>(ui::Rect{bounds.size.width, 0, width, bounds.size.height});
        episodePickerView_->setAppearenceStyle(appearenceStyle_);
        episodePickerView_->setHidden(true);
        episodePickerView_->setDelegate(std::shared_ptr<QMMediaEpisodePickerViewDelegate>(shared_from_this(), this));
        view()->addSubview(episodePickerView_);
    }
    if (playRequest_) episodePickerView_->setStreamID(playRequest_->identifier);
    episodePickerView_->setEpisodeItems(playRequestSet_);
    slidePickerIn(episodePickerView_, width);
}

void QMMediaPlayerViewController::dismissEpisodePicker() { slidePickerOut(episodePickerView_); }

// ---- the excerpts button

void QMMediaPlayerViewController::updateExcerptsButtonWithRequestSet(const std::any& set) {
    const auto count = elementCount(set);
    if (!count) return;
    std::shared_ptr<ui::View> button;
    std::shared_ptr<ui::View> panel;
    if (isHD() && mediaPlayerControlBar_) {
        button = mediaPlayerControlBar_->excerptsHDButton();
        panel = mediaPlayerControlBar_;
    } else if (!isHD() && mediaPlayerNavigationBar_) {
        button = mediaPlayerNavigationBar_->excerptsButton();
        panel = mediaPlayerNavigationBar_;
    }
    if (!button) return;
    button->setHidden(*count == 0);
    if (*count > 0) panel->setNeedsUpdateConstraints();
}

// ---- the volume control

void QMMediaPlayerViewController::updateSoundViewComponents() {
    if (!soundControlView_) return;
    const float volume = QMMediaPlayerPlaybackControlPanel::fetchSystemVolume();
    soundControlView_->slider()->setValue(volume);
    mediaPlayerControlBar_->updateVolume(volume, soundControlView_->isHidden());
}
