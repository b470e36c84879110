#include "QMMediaPlayerKit/Classes/Core/AVPlayerQMMediaPlayerKit.h"

#include "platform/av/Player.h"

void AVPlayerQMMediaPlayerKit::seekToTimeInSeconds(av::Player& player, double seconds,
                                                   std::function<void(bool finished)> completion) {
    const av::MediaTime target = av::MediaTime::fromSeconds(seconds, av::MediaTime::kNanoscale);
    player.seekToTime(target, av::MediaTime::zero(), av::MediaTime::zero(), std::move(completion));
}

double AVPlayerQMMediaPlayerKit::currentItemDuration(const av::Player& player) {
    auto item = player.currentItem();
    const av::MediaTime duration = item ? item->duration() : av::MediaTime::invalid();
    return duration.seconds();
}
