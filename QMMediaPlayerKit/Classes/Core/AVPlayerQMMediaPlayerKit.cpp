#include "QMMediaPlayerKit/Classes/Core/AVPlayerQMMediaPlayerKit.h"

#include "platform/av/Player.h"

void AVPlayerQMMediaPlayerKit::seekToTimeInSeconds(av::Player& player, double seconds,
                                                   std::function<void(bool finished)> completion) {
    const av::MediaTime target = av::MediaTime::fromSeconds(seconds, av::MediaTime::kNanoscale);
    player.seekToTime(target, av::MediaTime::zero(), av::MediaTime::zero(), std::move(completion));
}

double AVPlayerQMMediaPlayerKit::currentItemDuration(const av::Player& player) {
    auto item = player.currentItem();
    av::MediaTime duration = item ? item->duration() : av::MediaTime::invalid();
    const double seconds = duration.seconds();
    // An item can report a placeholder of exactly one second while its
    // asset already knows the real length.
    if (seconds == 1.0 && item && item->asset()) duration = item->asset()->duration();
    return duration.isNumeric() ? duration.seconds() : seconds;
}
