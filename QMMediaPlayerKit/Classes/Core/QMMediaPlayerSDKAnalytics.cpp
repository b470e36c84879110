// The player's tracker reports: the snapshot of each report and the
// heartbeat schedule (15 s, another 60 s, then every 180 s of play).
#include <cstdio>
#include <cstdlib>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerSDKAnalyticsReporter.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerSDKEventDetails.h"
#include "platform/foundation/Timer.h"

namespace {

constexpr double kFirstHeartbeat = 15;
constexpr double kSecondHeartbeat = 60;
constexpr double kRepeatingHeartbeat = 180;

std::string fixedText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

void stop(std::shared_ptr<foundation::Timer>& timer) {
    if (timer) timer->invalidate();
    timer.reset();
}

// A timer on the main loop whose action reaches the player only while it lives.
std::shared_ptr<foundation::Timer> schedule(const std::weak_ptr<QMMediaPlayer>& weak, double interval, bool repeats,
                                            std::function<void(QMMediaPlayer&)> action) {
    return foundation::Timer::scheduled(interval, repeats, [weak, action = std::move(action)](foundation::Timer&) {
        if (auto player = weak.lock()) action(*player);
    });
}

}  // namespace

QMMediaPlayerSDKEventDetails QMMediaPlayer::getQMMediaPlayerSDKEventDetails(const QMMediaPlayerItem& item) const {
    QMMediaPlayerSDKEventDetails details;
    if (item.type() == QMMediaStreamTypeLive) {
        details.live_id = item.streamID();
        details.type = "live";
    } else if (item.type() == QMMediaStreamTypeVOD) {
        details.video_id = item.streamID();
        details.type = "video";
    } else if (item.type() == QMMediaStreamTypeStation) {
        details.station_id = item.channelEname();
        details.type = "station";
    }
    details.progress = fixedText(currentPlaybackTime());
    details.stream = item.qualityName();
    details.network_type = QMMediaPlayerSDKAnalyticsReporter::getCurrentNetStatus();
    return details;
}

void QMMediaPlayer::startToSDKHeartBeatTimer() {
    stop(fifteenSecondsTimer_);
    fifteenSecondsTimer_ = schedule(weak_from_this(), kFirstHeartbeat, false, [](QMMediaPlayer& player) {
        if (player.currentStreamItem_)
            player.submitPlayerSDKAnalyticsReporterHeartbeatWithPlayDuration(kFirstHeartbeat,
                                                                             *player.currentStreamItem_);
        stop(player.oneMinuteTimer_);
        player.oneMinuteTimer_ = schedule(player.weak_from_this(), kSecondHeartbeat, false, [](QMMediaPlayer& again) {
            if (again.currentStreamItem_)
                again.submitPlayerSDKAnalyticsReporterHeartbeatWithPlayDuration(kSecondHeartbeat,
                                                                                *again.currentStreamItem_);
            stop(again.threeMinuteTimer_);
            again.resumeSDKAnalyticsHeartbeatTimer();
        });
    });
}

void QMMediaPlayer::resumeSDKAnalyticsHeartbeatTimer() {
    stop(threeMinuteTimer_);
    threeMinuteTimer_ = schedule(weak_from_this(), kRepeatingHeartbeat, true, [](QMMediaPlayer& player) {
        if (player.currentStreamItem_)
            player.submitPlayerSDKAnalyticsReporterHeartbeatWithPlayDuration(kRepeatingHeartbeat,
                                                                             *player.currentStreamItem_);
    });
}

void QMMediaPlayer::invalidateAnalyticsHeartbeatTimer() {
    stop(fifteenSecondsTimer_);
    stop(oneMinuteTimer_);
    stop(threeMinuteTimer_);
}

void QMMediaPlayer::invalidateSDKAnalyticsHeartbeatTimer() {
    invalidateAnalyticsHeartbeatTimer();
    const double last = lastTime_ ? std::strtod(lastTime_->c_str(), nullptr) : 0;
    const auto played = static_cast<int64_t>(currentPlaybackTime() - last);
    if (played > 0 && currentStreamItem_)
        submitPlayerSDKAnalyticsReporterHeartbeatWithPlayDuration(double(played), *currentStreamItem_);
}

void QMMediaPlayer::submitPlayerSDKAnalyticsReporterHeartbeatWithPlayDuration(double seconds,
                                                                              const QMMediaPlayerItem& item) {
    if (seconds <= 0) return;
    lastTime_ = fixedText(currentPlaybackTime());
    QMMediaPlayerSDKAnalyticsReporter::sharedReporter().reportPlayerDidFireHeartbeatWithPlayDuration(
        seconds, getQMMediaPlayerSDKEventDetails(item));
}
