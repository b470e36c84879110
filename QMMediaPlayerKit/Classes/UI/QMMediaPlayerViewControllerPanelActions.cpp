// The panels' buttons, the pickers' choices and bullet comments. For now
// the buttons open the pickers and the complaint, and the page's own
// controls do the least they must.
#include "QMMediaPlayerKit/Classes/UI/QMMediaBulletInputView.h"
#include "QMMediaPlayerKit/Classes/UI/PXBulletView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "platform/ui/Button.h"

void QMMediaPlayerViewController::playbackControlDidSelectPresentationMode(QMMediaPlayerPlaybackControlPanel&, long) {
    notify(QMMediaViewControllerDelegate::Callback::DidSelectFullScreenMode,
           &QMMediaViewControllerDelegate::mediaPlayerViewControllerDidSelectFullScreenMode, !isFullScreenController_);
}

void QMMediaPlayerViewController::playbackControlDidTapVolume(QMMediaPlayerPlaybackControlPanel&, ui::Button&) {}

void QMMediaPlayerViewController::playbackControlPanelDidTapOnStreamListHDButton(QMMediaPlayerPlaybackControlPanel&,
                                                                                 ui::Button&) {
    showQualityPicker();
}

void QMMediaPlayerViewController::playbackControlPanelDidTapOnExcerptsHDButton(QMMediaPlayerPlaybackControlPanel&,
                                                                               ui::Button&) {
    showEpisodePicker();
}

void QMMediaPlayerViewController::playbackControlDidChangeSwitchValue(QMMediaPlayerPlaybackControlPanel&, bool on) {
    isChatroomActive_ = on;
    notify(QMMediaViewControllerDelegate::Callback::DidChangeChatRoomState,
           &QMMediaViewControllerDelegate::mediaPlayerViewControllerDidChangeChatRoomState, on);
}

void QMMediaPlayerViewController::playerCaptionControlPanelDidTapOnStreamListButton(QMMediaPlayerCaptionControlPanel&,
                                                                                    ui::Button&) {
    showQualityPicker();
}

void QMMediaPlayerViewController::playerCaptionControlPanelDidTapOnShareButton(QMMediaPlayerCaptionControlPanel&,
                                                                               ui::Button&) {
    notify(QMMediaViewControllerDelegate::Callback::DidClickOnShareButton,
           &QMMediaViewControllerDelegate::mediaPlayerViewControllerDidClickOnShareButton, currentStreamItem_);
}

void QMMediaPlayerViewController::playerCaptionControlPanelDidTapOnExcerptsButton(QMMediaPlayerCaptionControlPanel&,
                                                                                  ui::Button&) {
    showEpisodePicker();
}

void QMMediaPlayerViewController::playerCaptionControlPanelDidTapOnBufferButton(QMMediaPlayerCaptionControlPanel&,
                                                                                ui::Button&) {
    showSubmitBufferAlertView();
}

void QMMediaPlayerViewController::playerCaptionControlPanelAirPlayIsDetected(QMMediaPlayerCaptionControlPanel&,
                                                                             bool detected) {
    isDetectedAirPlay_ = detected;
    if (isViewLoaded()) updateViewConstraints();
}

void QMMediaPlayerViewController::episodePickerViewDidSelectWithPlayRequest(
    QMMediaEpisodePickerView&, const std::shared_ptr<QMMediaPlayRequest>& request) {
    startToPlay(request);
    notify(QMMediaViewControllerDelegate::Callback::DidChangePlayerItem,
           &QMMediaViewControllerDelegate::mediaPlayerViewControllerDidChangePlayerItem, request);
}

bool QMMediaPlayerViewController::qualityPickerViewDidSelectAtIndex(QMMediaQualityPickerView&, int) { return false; }

void QMMediaPlayerViewController::backButtonAction(ui::Button&) {
    if (isFullScreenController_) {
        notify(QMMediaViewControllerDelegate::Callback::DidSelectFullScreenMode,
               &QMMediaViewControllerDelegate::mediaPlayerViewControllerDidSelectFullScreenMode, false);
        return;
    }
    invalidateTimer();
    notify(QMMediaViewControllerDelegate::Callback::WillDismiss,
           &QMMediaViewControllerDelegate::mediaPlayerViewControllerWillDismiss);
}

void QMMediaPlayerViewController::bulletEditAction(ui::Button&) {}

void QMMediaPlayerViewController::cancelBulletInput(ui::Button*) {
    if (bulletInputView_) bulletInputView_->setHidden(true);
}

void QMMediaPlayerViewController::sendButtonAction(ui::Button&) {}

void QMMediaPlayerViewController::soundSliderValueChanged(ui::Slider&) {}

void QMMediaPlayerViewController::soundSlidersTouchUp(ui::Slider&) {}

void QMMediaPlayerViewController::bulletInputViewDidReturnMessage(QMMediaBulletInputView&, const std::string& message) {
    notify(QMMediaViewControllerDelegate::Callback::UserDidSendMessage,
           &QMMediaViewControllerDelegate::mediaPlayerViewControllerUserDidSendMessage, message);
}

std::shared_ptr<ui::View> QMMediaPlayerViewController::bulletView(PXBulletView&, const std::shared_ptr<PXBulletModel>&) {
    return nullptr;
}

void QMMediaPlayerViewController::sendBullet(const std::shared_ptr<PXBulletModel>& bullet) {
    if (bulletView_ && bullet) bulletView_->shootBullet(bullet);
}
