// The panels' remaining buttons: back, full screen, the volume button and
// slider, the bullet-comment switch, the quality and episode pickers with
// the quality switch, share, the stall complaint, AirPlay detection, and the
// bullet comments' input and display.
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerAnalyticsEventReporter.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaSessionVolume.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamSchedulingMetadata.h"
#include "QMMediaPlayerKit/Classes/UI/PXBulletItem.h"
#include "QMMediaPlayerKit/Classes/UI/PXBulletView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaBulletInputView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerBackGroundView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerButton.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerCaptionControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerPlaybackControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerVolumeControl.h"
#include "QMMediaPlayerKit/Classes/UI/WNBubbletModel.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"

namespace {

constexpr const char* kSoundSlideRelease = "updateSoundSlideValue";

// Turns the device to landscape or portrait, as the device's orientation setter would.
void turnScreen(bool landscape) {
    auto& screen = ui::Screen::main();
    if (screen.isLandscape() == landscape) return;
    const auto size = screen.size();
    screen.setSize({size.height, size.width});
}

}  // namespace

// ---- back and full screen

void QMMediaPlayerViewController::backButtonAction(ui::Button&) {
    const bool fullScreen = mediaPlayerControlBar_->isFullScreen();
    if (isHD() && fullScreen) {
        notify(QMMediaViewControllerDelegate::Callback::DidSelectFullScreenMode,
               &QMMediaViewControllerDelegate::mediaPlayerViewControllerDidSelectFullScreenMode, false);
        return;
    }
    if (appearenceStyle_ == kAppearenceStyleCompact && fullScreen) {
        resignFullScreen();
        return;
    }
    if (!isHD() && appearenceStyle_ != kAppearenceStyleCompact) return;
    // A host that does not close the player keeps the panels' timer running.
    auto host = delegate();
    if (!host || !host->respondsTo(QMMediaViewControllerDelegate::Callback::WillDismiss)) return;
    invalidateTimer();
    host->mediaPlayerViewControllerWillDismiss(*this);
}

void QMMediaPlayerViewController::playbackControlDidSelectPresentationMode(QMMediaPlayerPlaybackControlPanel&,
                                                                           long mode) {
    if (isHD()) {
        notify(QMMediaViewControllerDelegate::Callback::DidSelectFullScreenMode,
               &QMMediaViewControllerDelegate::mediaPlayerViewControllerDidSelectFullScreenMode, mode == 0);
    } else if (appearenceStyle_ == kAppearenceStyleCompact) {
        if (mode == 0)
            showFullScreen();
        else
            resignFullScreen();
    }
}

void QMMediaPlayerViewController::showFullScreen() { turnScreen(true); }

void QMMediaPlayerViewController::resignFullScreen() { turnScreen(false); }

// ---- volume

void QMMediaPlayerViewController::playbackControlDidTapVolume(QMMediaPlayerPlaybackControlPanel&, ui::Button&) {
    if (!mediaPlayerControlBar_->isFullScreen()) return;
    if (soundControlView_->isHidden()) {
        view()->bringSubviewToFront(soundControlView_.get());
        soundControlView_->setHidden(false);
        bulletEditButton_->setHidden(true);
    } else {
        soundControlView_->setHidden(true);
        bulletEditButton_->setHidden(shouldHideEditItem());
    }
    updateSoundViewComponents();
}

void QMMediaPlayerViewController::soundSliderValueChanged(ui::Slider& slider) {
    isSoundSlideChangeValue_ = true;
    invalidateTimer();
    const float volume = float(slider.value());
    QMMediaSessionVolume::sharedVolume().setVolume(volume);
    mediaPlayerControlBar_->updateVolume(volume, soundControlView_->isHidden());
}

void QMMediaPlayerViewController::soundSlidersTouchUp(ui::Slider&) {
    auto& loop = foundation::RunLoop::main();
    foundation::PerformKey key{this, kSoundSlideRelease, std::nullopt};
    loop.cancel(key);
    // The system's volume reports leave the slider alone a moment longer.
    loop.performAfter(key, kSoundSlideReleaseDelay, [weak = weakSelf()] {
        if (auto self = weak.lock()) self->updateSoundSlideValue();
    });
    fireTimer();
}

void QMMediaPlayerViewController::updateSoundSlideValue() { isSoundSlideChangeValue_ = false; }

// ---- the bullet-comment switch

void QMMediaPlayerViewController::playbackControlDidChangeSwitchValue(QMMediaPlayerPlaybackControlPanel&, bool on) {
    isChatroomActive_ = on;
    bulletView_->setHidden(!on);
    bulletEditButton_->setHidden(!on);
    soundControlView_->setHidden(true);
    updateSoundViewComponents();
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setBool(!on, kBulletSwitchStateKey);
    defaults.synchronize();
    notify(QMMediaViewControllerDelegate::Callback::DidChangeChatRoomState,
           &QMMediaViewControllerDelegate::mediaPlayerViewControllerDidChangeChatRoomState, on);
}

// ---- qualities

bool QMMediaPlayerViewController::hasQualityCandidates() const {
    if (!mediaStreamSchedulingMetadata_) return false;
    const auto& candidates = mediaStreamSchedulingMetadata_->availableQualifiedStreamItems();
    return candidates && !candidates->empty();
}

void QMMediaPlayerViewController::playerCaptionControlPanelDidTapOnStreamListButton(QMMediaPlayerCaptionControlPanel&,
                                                                                    ui::Button&) {
    if (hasQualityCandidates()) showQualityPicker();
}

void QMMediaPlayerViewController::playbackControlPanelDidTapOnStreamListHDButton(QMMediaPlayerPlaybackControlPanel&,
                                                                                 ui::Button&) {
    if (hasQualityCandidates()) showQualityPicker();
}

bool QMMediaPlayerViewController::qualityPickerViewDidSelectAtIndex(QMMediaQualityPickerView&, int index) {
    dismissQualityPicker();
    if (!hasQualityCandidates() || index < 0) return false;
    const auto& candidates = *mediaStreamSchedulingMetadata_->availableQualifiedStreamItems();
    if (size_t(index) >= candidates.size()) return false;
    const auto& item = candidates[size_t(index)];
    if (item == currentStreamItem_) return false;
    switchToStreamItem(item);
    return true;
}

void QMMediaPlayerViewController::switchToStreamItem(const std::shared_ptr<QMMediaPlayerItem>& item) {
    // The next progress or time-shift report enables them again.
    setPlayControlsEnabled(false);
    currentStreamItem_ = item;
    dismissPlayErrorView();
    currentMediaPlayerState_ = QMMediaPlayerStateIdle;
    showLoadingBackGroundView(appearenceStyle_);
    if (!hasQualityCandidates()) return;
    showQualityTitle(*item);
    loadingBackGroundView_->updateTipsLabelTitle(kBufferingTipText);
    if (mediaPlayer_) mediaPlayer_->switchToStream(item);
}

void QMMediaPlayerViewController::showQualityTitle(const QMMediaPlayerItem& item) {
    if (!hasQualityCandidates()) return;
    std::shared_ptr<ui::Button> button =
        isHD() ? std::static_pointer_cast<ui::Button>(mediaPlayerControlBar_->streamListHDButton())
               : std::static_pointer_cast<ui::Button>(mediaPlayerNavigationBar_->streamListButton());
    auto title = QMMediaPlayerUtilities::humanReadableTitleWithQualityName(item.qualityName());
    if (button && title) button->setTitle(*title);
}

void QMMediaPlayerViewController::followPlayersStreamItem() {
    auto played = mediaPlayer_ ? mediaPlayer_->currentStreamItem() : nullptr;
    if (!played || played == currentStreamItem_) return;
    currentStreamItem_ = played;
    showQualityTitle(*played);
}

// ---- episodes and excerpts

void QMMediaPlayerViewController::playerCaptionControlPanelDidTapOnExcerptsButton(QMMediaPlayerCaptionControlPanel&,
                                                                                  ui::Button&) {
    showEpisodePicker();
}

void QMMediaPlayerViewController::playbackControlPanelDidTapOnExcerptsHDButton(QMMediaPlayerPlaybackControlPanel&,
                                                                               ui::Button&) {
    showEpisodePicker();
}

void QMMediaPlayerViewController::episodePickerViewDidSelectWithPlayRequest(
    QMMediaEpisodePickerView&, const std::shared_ptr<QMMediaPlayRequest>& request) {
    dismissEpisodePicker();
    if (!request) return;
    startToPlay(request);
    notify(QMMediaViewControllerDelegate::Callback::DidChangePlayerItem,
           &QMMediaViewControllerDelegate::mediaPlayerViewControllerDidChangePlayerItem, request);
}

// ---- share, complaint and AirPlay

void QMMediaPlayerViewController::playerCaptionControlPanelDidTapOnShareButton(QMMediaPlayerCaptionControlPanel&,
                                                                               ui::Button&) {
    auto host = delegate();
    if (!host || !host->respondsTo(QMMediaViewControllerDelegate::Callback::DidClickOnShareButton)) return;
    hidePlaybackControls();
    host->mediaPlayerViewControllerDidClickOnShareButton(*this, currentStreamItem_);
}

void QMMediaPlayerViewController::playerCaptionControlPanelDidTapOnBufferButton(QMMediaPlayerCaptionControlPanel&,
                                                                                ui::Button&) {
    showSubmitBufferAlertView();
}

void QMMediaPlayerViewController::playerCaptionControlPanelAirPlayIsDetected(QMMediaPlayerCaptionControlPanel&,
                                                                             bool detected) {
    if (detected == isDetectedAirPlay_) return;
    isDetectedAirPlay_ = detected;
    if (isViewLoaded()) layOutAgain();
}

// ---- bullet comments

void QMMediaPlayerViewController::bulletEditAction(ui::Button&) {
    auto host = delegate();
    if (!host || !host->respondsTo(QMMediaViewControllerDelegate::Callback::DidUserLogin)) return;
    if (host->mediaPlayerViewControllerDidUserLogin(*this, 0, nullptr)) {
        hidePlaybackControls();
        view()->bringSubviewToFront(bulletInputView_.get());
        bulletInputView_->textField()->becomeFirstResponder();
        bulletInputView_->setHidden(false);
    }
    QMMediaPlayerAnalyticsEventReporter::submitBulletInputEvent(playRequest_);
}

void QMMediaPlayerViewController::cancelBulletInput(ui::Button*) {
    if (!bulletInputView_) return;
    bulletInputView_->textField()->resignFirstResponder();
    bulletInputView_->setHidden(true);
}

void QMMediaPlayerViewController::sendButtonAction(ui::Button&) { sendBulletInput(); }

void QMMediaPlayerViewController::sendBulletInput() {
    cancelBulletInput(nullptr);
    const std::string text = bulletInputView_->textField()->text();
    bulletInputView_->textField()->setText("");
    notify(QMMediaViewControllerDelegate::Callback::UserDidSendMessage,
           &QMMediaViewControllerDelegate::mediaPlayerViewControllerUserDidSendMessage, text);
}

void QMMediaPlayerViewController::bulletInputViewDidReturnMessage(QMMediaBulletInputView&, const std::string&) {
    sendBulletInput();
}

void QMMediaPlayerViewController::sendBullet(const std::shared_ptr<PXBulletModel>& bullet) {
    if (!bullet || !isChatroomActive_ || !bulletView_ || bulletView_->isHidden()) return;
    bulletView_->shootBullet(bullet);
}

std::shared_ptr<ui::View> QMMediaPlayerViewController::bulletView(PXBulletView&,
                                                                  const std::shared_ptr<PXBulletModel>& model) {
    auto chatMessage = std::dynamic_pointer_cast<WNBubbletModel>(model);
    // Other models fly in the overlay's own plain look.
    if (!chatMessage) return nullptr;
    auto item = std::make_shared<PXBulletItem>();
    item->setAppearenceStyle(appearenceStyle_);
    item->setModel(chatMessage);
    return item;
}
