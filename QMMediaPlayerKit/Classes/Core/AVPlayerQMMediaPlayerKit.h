#pragma once
#include <functional>

namespace av {
class Player;
}

// The kit's helpers on the AV player: an exact seek in seconds and the
// current item's duration in seconds.
struct AVPlayerQMMediaPlayerKit {
    // Seeks with zero tolerance; the completion gets whether the seek finished.
    static void seekToTimeInSeconds(av::Player& player, double seconds, std::function<void(bool finished)> completion);
    // The current item's duration, its asset's when the item says exactly
    // one second; NaN when it is not known or has no end (a live stream) and
    // when there is no current item.
    static double currentItemDuration(const av::Player& player);
};
