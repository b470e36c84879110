// Play, pause, seeking and time shift: the playback panel's button and
// scrubbers, the horizontal swipes over the picture with their indicator,
// and the moves behind the live edge and back to it.
#include <cmath>
#include <cstdlib>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerBackGroundView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerButton.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerCaptionControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerPlaybackControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerProgressView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"

namespace {

// Seconds one swipe step moves: the share of the length, at least one.
int64_t swipeStep(int64_t length, float share) {
    const float moved = static_cast<float>(length) * share;
    return share != 0 && moved >= 1 ? static_cast<int64_t>(moved) : 1;
}

// The target after one step towards earlier (direction 1) or later, kept within 0...length.
int64_t steppedTarget(int64_t target, unsigned direction, int64_t step, int64_t length) {
    if (direction == 1) {
        target -= step;
        return target < 1 ? 0 : target;
    }
    target += step;
    return target > length ? length : target;
}

// How often the user has moved behind the live edge: 0, 1 or 2.
int64_t timeshiftUsedTimes() {
    const auto used =
        foundation::UserDefaults::standard().objectForKey(QMMediaPlayerViewController::kTimeshiftUsedTimesKey);
    return used ? std::strtol(used->asString().c_str(), nullptr, 10) : 0;
}

void countTimeshiftUse() {
    auto& defaults = foundation::UserDefaults::standard();
    const auto key = QMMediaPlayerViewController::kTimeshiftUsedTimesKey;
    if (!defaults.objectForKey(key)) {
        defaults.setString("1", key);
        defaults.synchronize();
    } else if (timeshiftUsedTimes() == 1) {
        defaults.removeObjectForKey(key);
        defaults.setString("2", key);
        defaults.synchronize();
    }
}

}  // namespace

// ---- the play/pause button

void QMMediaPlayerViewController::playbackControlDidTapPlay(QMMediaPlayerPlaybackControlPanel&, ui::Button*) {
    isManMadePause_ = false;
    if (!mediaPlayer_) return;
    const auto state = currentMediaPlayerState_;
    if (state == kStateEnded) {
        // A replay: the end of the video had set the stall limit back to 1.
        seekToPosition(0);
        maxBufferingNumbers_ = 2;
        mediaPlayer_->play();
    } else if (state == QMMediaPlayerStateBuffering || state == QMMediaPlayerStatePlaying ||
               state == QMMediaPlayerStatePaused || state == QMMediaPlayerStateStalled ||
               state == QMMediaPlayerStateFailed) {
        mediaPlayer_->play();
    }
}

void QMMediaPlayerViewController::playbackControlDidTapPause(QMMediaPlayerPlaybackControlPanel&, ui::Button*) {
    setIdleTimerDisabled(false);
    isManMadePause_ = true;
    if (!mediaPlayer_) return;
    const auto state = currentMediaPlayerState_;
    if (state == kStateEnded) {
        // The next play starts from the beginning.
        seekToPosition(0);
        mediaPlayer_->pause();
    } else if (state == QMMediaPlayerStateBuffering || state == QMMediaPlayerStatePlaying ||
               state == QMMediaPlayerStateStalled || state == QMMediaPlayerStateFailed) {
        mediaPlayer_->pause();
    }
}

// ---- the scrubbers

void QMMediaPlayerViewController::playbackControlDidScrubToPosition(QMMediaPlayerPlaybackControlPanel&,
                                                                    float position) {
    isManMadePause_ = false;
    seekToPosition(position);
}

void QMMediaPlayerViewController::seekToPosition(float position) {
    if (mediaPlayer_) mediaPlayer_->seekToTime(position * mediaPlayer_->currentItemDuration());
}

void QMMediaPlayerViewController::playbackControlScrubbing(QMMediaPlayerPlaybackControlPanel&) { invalidateTimer(); }

void QMMediaPlayerViewController::playbackControlEndScrubbing(QMMediaPlayerPlaybackControlPanel&) { fireTimer(); }

// ---- swipes over the picture

void QMMediaPlayerViewController::mediaPlayerViewMoveVolumeWithType(QMMediaPlayerView&, unsigned) {
    // The display view has changed the volume; the swipe's end gives the tap back.
    removeTapGestureRecognizer();
}

void QMMediaPlayerViewController::mediaPlayerViewMoveScheduleWithType(QMMediaPlayerView&, unsigned direction,
                                                                      float screenPercent) {
    removeTapGestureRecognizer();
    if (!currentStreamItem_) return;
    auto& panel = *mediaPlayerControlBar_;
    if (currentStreamItem_->type() == QMMediaStreamTypeVOD && mediaPlayer_) {
        progressView_->setHidden(false);
        if (!isMoveSchedule_) {
            isMoveSchedule_ = true;
            durationTime_ = static_cast<int64_t>(mediaPlayer_->currentItemDuration());
            pendingSeekToTime_ = static_cast<int64_t>(mediaPlayer_->currentPlaybackTime());
        }
        pendingSeekToTime_ =
            steppedTarget(pendingSeekToTime_, direction, swipeStep(durationTime_, screenPercent), durationTime_);
        progressView_->updatePendTimeLabel(double(pendingSeekToTime_), double(durationTime_));
        progressView_->updateDirectionImageViewWithType(direction);
        panel.updateDuration(double(durationTime_), double(pendingSeekToTime_));
    } else if (currentStreamItem_->type() == QMMediaStreamTypeLive && checkIsSupportTimeshift()) {
        progressView_->setHidden(false);
        if (!isMoveSchedule_) {
            isMoveSchedule_ = true;
            totalTime_ = static_cast<int64_t>(panel.totalTime());
            timeshiftSeekToTime_ = static_cast<int64_t>(panel.totalTime() - panel.timeshiftPosition());
        }
        timeshiftSeekToTime_ =
            steppedTarget(timeshiftSeekToTime_, direction, swipeStep(totalTime_, screenPercent), totalTime_);
        progressView_->updatePendTimeLabel(double(timeshiftSeekToTime_), double(totalTime_));
        progressView_->updateDirectionImageViewWithType(direction);
        panel.updateTotal(double(totalTime_), double(timeshiftSeekToTime_));
    }
}

void QMMediaPlayerViewController::mediaPlayerViewGestureDidEndMoved() {
    addTapGestureRecognizer();
    if (!currentStreamItem_) return;
    if (currentStreamItem_->type() == QMMediaStreamTypeVOD) {
        progressView_->setHidden(true);
        if (isMoveSchedule_) mediaPlayerControlBar_->endPendingTime(double(pendingSeekToTime_));
        isMoveSchedule_ = false;
    } else if (currentStreamItem_->type() == QMMediaStreamTypeLive && checkIsSupportTimeshift()) {
        progressView_->setHidden(true);
        // The panel hands the distance behind the live edge back as a time shift.
        if (isMoveSchedule_) mediaPlayerControlBar_->endTimeshift(double(totalTime_ - timeshiftSeekToTime_));
        isMoveSchedule_ = false;
    }
}

bool QMMediaPlayerViewController::checkIsSupportTimeshift() const {
    if (!currentStreamItem_ || !currentStreamItem_->liveStartTime()) return false;
    const double serverNow = foundation::Date::now().secondsSince1970 - timeDifference_;
    return serverNow > currentStreamItem_->liveStartTime()->secondsSince1970;
}

// ---- time shift

void QMMediaPlayerViewController::playbackControlDidTimeShiftToPosition(QMMediaPlayerPlaybackControlPanel&,
                                                                        float seconds) {
    isManMadePause_ = false;
    auto& caption = *mediaPlayerNavigationBar_;
    const bool captionShown = !caption.isHidden();
    if (seconds > 0) {
        isOnTimeShiftModel_ = true;
        if (captionShown) showBackToLiveButton(true);
        timeshiftTipsButton_->setHidden(true);
        countTimeshiftUse();
    } else {
        isOnTimeShiftModel_ = false;
        // The hint stays until the user has moved behind the live edge twice.
        if (captionShown) timeshiftTipsButton_->setHidden(timeshiftUsedTimes() > 1);
        showBackToLiveButton(false);
    }
    timeshiftSeekToTime_ = static_cast<int64_t>(seconds);
    seekToTimeShiftPostion(seconds);
}

void QMMediaPlayerViewController::showBackToLiveButton(bool shown) {
    if (isHD()) {
        auto& caption = *mediaPlayerNavigationBar_;
        if (caption.backToLiveButton()) caption.backToLiveButton()->setHidden(!shown);
        caption.setNeedsUpdateConstraints();
        caption.updateConstraintsIfNeeded();
        return;
    }
    if (shown) view()->bringSubviewToFront(revertTimeShiftButton_.get());
    revertTimeShiftButton_->setHidden(!shown);
}

void QMMediaPlayerViewController::seekToTimeShiftPostion(float secondsBehindLive) {
    dismissPlayErrorView();
    currentMediaPlayerState_ = QMMediaPlayerStateIdle;
    showLoadingBackGroundView(appearenceStyle_);
    loadingBackGroundView_->updateTipsLabelTitle(kBufferingTipText);
    if (mediaPlayer_) mediaPlayer_->timeshiftPlayer(static_cast<int32_t>(secondsBehindLive));
}

// ---- back to live

void QMMediaPlayerViewController::revertTimeShiftButtonClicked(ui::Button&) { backToLive(); }

void QMMediaPlayerViewController::playerCaptionControlPanelDidTapOnBackToLiveButton(QMMediaPlayerCaptionControlPanel&,
                                                                                    ui::Button&) {
    backToLive();
}

void QMMediaPlayerViewController::backToLive() {
    auto& panel = *mediaPlayerControlBar_;
    // The scrubber jumps to the window's end; the panel then reports a shift to 0.
    panel.updateTotal(panel.totalTime(), panel.totalTime());
    panel.endTimeshift(0);
}
