// The player object's events as the page takes them. For now the page only
// follows the state, plays a ready item and ends in its error entry; the
// loading view, the first frame, buffering and the end of a video come next.
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"

void QMMediaPlayerViewController::willPlayMediaItem(QMMediaPlayer& player, const std::shared_ptr<QMMediaPlayerItem>&) {
    onMainFor(player, [](QMMediaPlayerViewController& self) {
        if (self.invalidate_) {
            self.mediaPlayer_->invalidate();
            self.mediaPlayer_.reset();
            return;
        }
        if (self.isManMadePause_ || self.isAddtionView_) return;
        self.mediaPlayer_->play();
    });
}

void QMMediaPlayerViewController::didChangeStateFrom(QMMediaPlayer& player, QMMediaPlayerState, QMMediaPlayerState to) {
    onMainFor(player, [to](QMMediaPlayerViewController& self) {
        self.currentMediaPlayerState_ = to;
        if (to == QMMediaPlayerStatePlaying) self.dismissLoadingBackGroundView();
    });
}

void QMMediaPlayerViewController::didBecomeInvalidWithError(QMMediaPlayer& player, const net::Error& error) {
    onMainFor(player, [error](QMMediaPlayerViewController& self) { self.handleWithErrorState(error.code, error); });
}

void QMMediaPlayerViewController::didVideoPlayToEnd(QMMediaPlayer& player, const std::shared_ptr<QMMediaPlayerItem>&) {
    onMainFor(player, [](QMMediaPlayerViewController& self) { self.currentMediaPlayerState_ = kStateEnded; });
}

void QMMediaPlayerViewController::didArriveProgressTime(QMMediaPlayer&, double, double) {}

void QMMediaPlayerViewController::didArriveTimeShiftIntervalTime(QMMediaPlayer&, double) {}

void QMMediaPlayerViewController::didChangeOutputVolume(QMMediaPlayer&, float) {}

void QMMediaPlayerViewController::didChangeAirPlayState(QMMediaPlayer&, int) {}
