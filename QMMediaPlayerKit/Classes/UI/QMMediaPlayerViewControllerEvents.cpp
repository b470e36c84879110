// The player object's events as the page takes them: state changes with the
// stall count and its complaint button, the ready item with autoplay and the
// first-frame work, the end of a video with its replay mask, the progress
// and time-shift ticks, the volume and the AirPlay route. Every report is
// handled on the main loop, and only while its player object is the page's
// current one.
#include <cmath>

#include "QMMediaPlayerKit/Classes/Core/QMDefaultStreamProviderImplementation.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerAnalyticsEventReporter.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMZentoRVNStreamProviderImplementation.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaIndicatorView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerCaptionControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerMaskView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerPlaybackControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerVolumeControl.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Slider.h"

// ---- state changes

void QMMediaPlayerViewController::didChangeStateFrom(QMMediaPlayer& player, QMMediaPlayerState from,
                                                     QMMediaPlayerState to) {
    onMainFor(player, [from, to](QMMediaPlayerViewController& self) { self.applyStateChange(from, to); });
}

void QMMediaPlayerViewController::applyStateChange(QMMediaPlayerState from, QMMediaPlayerState to) {
    currentMediaPlayerState_ = to;
    switch (to) {
        case QMMediaPlayerStateFinished:
            bufferingNumbers_ = 0;
            maxBufferingNumbers_ = 1;
            isAlreadySubmitBuffering_ = false;
            mediaPlayerControlBar_->updatePlayState(false);
            stopActivity();
            break;
        case QMMediaPlayerStateStalled: playerDidStall(from); break;
        case QMMediaPlayerStatePlaying:
            // An error shown while a seek ran stays: the seek's own outcome decides.
            if (from != QMMediaPlayerStateSeeking) dismissPlayErrorView();
            dismissLoadingBackGroundView();
            followPlayersStreamItem();
            if (!isManMadePause_ && !isAddtionView_) mediaPlayerControlBar_->updatePlayState(true);
            stopActivity();
            notify(QMMediaViewControllerDelegate::Callback::UserDidClickOnPlayOrPauseButton,
                   &QMMediaViewControllerDelegate::mediaPlayerViewControllerUserDidClickOnPlayOrPauseButton, true);
            break;
        case QMMediaPlayerStatePaused:
            mediaPlayerControlBar_->updatePlayState(false);
            stopActivity();
            notify(QMMediaViewControllerDelegate::Callback::UserDidClickOnPlayOrPauseButton,
                   &QMMediaViewControllerDelegate::mediaPlayerViewControllerUserDidClickOnPlayOrPauseButton, false);
            break;
        default: break;
    }
}

void QMMediaPlayerViewController::playerDidStall(QMMediaPlayerState from) {
    // Only a stall that interrupted playing counts towards the complaint.
    if (from == QMMediaPlayerStatePlaying) {
        ++bufferingNumbers_;
        if (bufferingNumbers_ > maxBufferingNumbers_ && !isAlreadySubmitBuffering_) {
            mediaPlayerNavigationBar_->bufferButton()->setHidden(false);
            mediaPlayerNavigationBar_->setNeedsUpdateConstraints();
            mediaPlayerNavigationBar_->updateConstraintsIfNeeded();
        }
    }
    const bool reachable = networkStatus_ != 0;
    if (reachable && !loadingBackGroundView_) startActivity();
    if (!reachable && playFirstFrame_)
        handleWithErrorState(kErrorNotReachable,
                             net::Error{kErrorDomain, kErrorNotReachable, {{"reason", kNotConnectedReason}}});
}

// ---- the ready item

void QMMediaPlayerViewController::willPlayMediaItem(QMMediaPlayer& player, const std::shared_ptr<QMMediaPlayerItem>&) {
    onMainFor(player, [](QMMediaPlayerViewController& self) { self.applyReadyItem(); });
}

// An on-demand item's time labels show its length and start once it is
// ready, not only from the first progress tick half a second later.
void QMMediaPlayerViewController::showReadyTimes() {
    if (wwanWarningView_ || !currentStreamItem_ || currentStreamItem_->type() != QMMediaStreamTypeVOD) return;
    const double duration = mediaPlayer_->currentItemDuration();
    if (!std::isfinite(duration) || duration <= 0) return;
    mediaPlayerControlBar_->updateDuration(duration, mediaPlayer_->currentPlaybackTime(),
                                           mediaPlayer_->availableDuration());
}

void QMMediaPlayerViewController::applyReadyItem() {
    dismissPlayErrorView();
    const bool mayPlay =
        !isPhoneCalling_ && !isManMadePause_ && !isAddtionView_ && !wwanWarningView_ && !isWillResignActive_;
    if (mayPlay && invalidate_) {
        mediaPlayer_->invalidate();
        mediaPlayer_.reset();
        return;
    }
    if (mayPlay) mediaPlayer_->play();
    showReadyTimes();
    // The user paused before the item was ready: the controls let them resume.
    if (isManMadePause_) setPlayControlsEnabled(true);
    if (playFirstFrame_) return;
    playFirstFrame_ = true;
    if (playRequest_) QMMediaPlayerAnalyticsEventReporter::submitPlayFirstFrameEvent(playRequest_);
    fetchCDNInfo();
    fireTimer();
    if (mediaPlayerControlBar_->isSupportTimeShift()) layOutAgain();
}

void QMMediaPlayerViewController::layOutAgain() {
    updateViewConstraints();
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
}

// ---- the end of a video

void QMMediaPlayerViewController::didVideoPlayToEnd(QMMediaPlayer& player, const std::shared_ptr<QMMediaPlayerItem>&) {
    onMainFor(player, [](QMMediaPlayerViewController& self) {
        if (!self.disableReplayView_) self.showPlayerMaskView();
        // An AirPlay device reports the end more than once.
        if (self.isAirPlayActive()) {
            if (self.isAirPlayReceviedPlayToEnd_) return;
            self.isAirPlayReceviedPlayToEnd_ = true;
        }
        self.notify(QMMediaViewControllerDelegate::Callback::VideoDidPlayToEnd,
                    &QMMediaViewControllerDelegate::mediaPlayerViewControllerVideoDidPlayToEnd,
                    self.currentStreamItem_);
    });
}

void QMMediaPlayerViewController::showPlayerMaskView() {
    dismissPlayerMaskView();
    if (appearenceStyle_ == kAppearenceStyleCompact) return;
    hidePlaybackControls();
    auto mask = std::make_shared<QMMediaPlayerMaskView>();
    mask->setFullScreen(isFullScreenController_);
    std::weak_ptr<QMMediaPlayerMaskView> weakMask = mask;
    mask->replayBlock = [weak = weakSelf()] {
        auto self = weak.lock();
        if (!self) return;
        self->mediaPlayerControlBar_->didTapOnPlayOrPause(nullptr);
        self->dismissPlayerMaskView();
    };
    mask->backBlock = [weak = weakSelf(), weakMask] {
        auto self = weak.lock();
        if (!self) return;
        self->backButtonAction(*self->backButton_);
        if (auto shown = weakMask.lock()) {
            shown->setFullScreen(false);
            shown->setNeedsUpdateConstraints();
        }
    };
    maskView_ = mask;
    onMain([mask](QMMediaPlayerViewController& self) {
        // A replay, a new start or another end may have replaced it meanwhile.
        if (self.maskView_ != mask) return;
        self.view()->addSubview(mask);
        self.view()->bringSubviewToFront(self.backButton_.get());
        auto root = self.view();
        mask->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(root); });
        self.view()->layoutIfNeeded();
    });
}

void QMMediaPlayerViewController::dismissPlayerMaskView() {
    if (!maskView_) return;
    maskView_->removeFromSuperview();
    maskView_.reset();
}

// ---- ticks

void QMMediaPlayerViewController::didArriveProgressTime(QMMediaPlayer& player, double position, double availableTime) {
    onMainFor(player, [position, availableTime](QMMediaPlayerViewController& self) {
        if (self.wwanWarningView_ || !self.currentStreamItem_ ||
            self.currentStreamItem_->type() != QMMediaStreamTypeVOD)
            return;
        self.mediaPlayerControlBar_->updateDuration(self.mediaPlayer_->currentItemDuration(), position, availableTime);
    });
}

void QMMediaPlayerViewController::didArriveTimeShiftIntervalTime(QMMediaPlayer& player, double seconds) {
    onMainFor(player, [seconds](QMMediaPlayerViewController& self) {
        if (self.wwanWarningView_ || !self.currentStreamItem_) return;
        if (self.currentStreamItem_->type() == QMMediaStreamTypeLive)
            self.mediaPlayerControlBar_->updateTimeShiftTime(seconds);
        else if (self.currentStreamItem_->type() == QMMediaStreamTypeStation)
            self.mediaPlayerControlBar_->playOrPauseButton()->setEnabled(true);
    });
}

// ---- volume and the AirPlay route

void QMMediaPlayerViewController::didChangeOutputVolume(QMMediaPlayer& player, float volume) {
    onMainFor(player, [volume](QMMediaPlayerViewController& self) {
        if (!self.soundControlView_) return;
        self.mediaPlayerControlBar_->updateVolume(volume, self.soundControlView_->isHidden());
        // The user's own drag of the slider wins over the system's report.
        if (!self.isSoundSlideChangeValue_) self.soundControlView_->slider()->setValue(volume);
    });
}

void QMMediaPlayerViewController::didChangeAirPlayState(QMMediaPlayer& player, int state) {
    onMainFor(player, [state](QMMediaPlayerViewController& self) {
        const auto provider = self.mediaPlayer_->mediaStreamProvider();
        const bool airPlayBegan = state == 0;
        const bool providerSuits = airPlayBegan
                                       ? !std::dynamic_pointer_cast<QMZentoRVNStreamProviderImplementation>(provider)
                                       : !std::dynamic_pointer_cast<QMDefaultStreamProviderImplementation>(provider);
        if (!providerSuits) self.restartToPlayForAirPlayStateChanged();
    });
}

void QMMediaPlayerViewController::restartToPlayForAirPlayStateChanged() {
    if (!playRequest_) return;
    const double position = currentPlaybackTime();
    if (playRequest_->type == QMMediaStreamTypeVOD && position > 0)
        startToPlay(playRequest_, position);
    else
        startToPlay(playRequest_);
}

// ---- the activity indicator

void QMMediaPlayerViewController::startActivity() {
    onMain([](QMMediaPlayerViewController& self) { self.activityIndicatorView_->startAnimating(); });
}

void QMMediaPlayerViewController::stopActivity() {
    onMain([](QMMediaPlayerViewController& self) { self.activityIndicatorView_->stopAnimating(); });
}
