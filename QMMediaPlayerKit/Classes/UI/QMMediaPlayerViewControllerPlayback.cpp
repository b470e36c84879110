// Play, pause, seeking and time shift from the panel and the swipes. For now
// the panel's play and pause reach the player object; seeking comes next.
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"

void QMMediaPlayerViewController::playbackControlDidTapPlay(QMMediaPlayerPlaybackControlPanel&, ui::Button*) {
    isManMadePause_ = false;
    if (mediaPlayer_) mediaPlayer_->play();
}

void QMMediaPlayerViewController::playbackControlDidTapPause(QMMediaPlayerPlaybackControlPanel&, ui::Button*) {
    isManMadePause_ = true;
    if (mediaPlayer_) mediaPlayer_->pause();
}

void QMMediaPlayerViewController::playbackControlDidScrubToPosition(QMMediaPlayerPlaybackControlPanel&, float) {}

void QMMediaPlayerViewController::playbackControlDidTimeShiftToPosition(QMMediaPlayerPlaybackControlPanel&, float) {}

void QMMediaPlayerViewController::playbackControlScrubbing(QMMediaPlayerPlaybackControlPanel&) {}

void QMMediaPlayerViewController::playbackControlEndScrubbing(QMMediaPlayerPlaybackControlPanel&) {}

void QMMediaPlayerViewController::mediaPlayerViewMoveVolumeWithType(QMMediaPlayerView&, unsigned) {}

void QMMediaPlayerViewController::mediaPlayerViewMoveScheduleWithType(QMMediaPlayerView&, unsigned, float) {}

void QMMediaPlayerViewController::mediaPlayerViewGestureDidEndMoved() {}

void QMMediaPlayerViewController::revertTimeShiftButtonClicked(ui::Button&) {}

void QMMediaPlayerViewController::playerCaptionControlPanelDidTapOnBackToLiveButton(QMMediaPlayerCaptionControlPanel&,
                                                                                    ui::Button&) {}
