#include "Classes/Helpers/Player/WNEmbeddedPlayer.h"

#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"

namespace WNEmbeddedPlayer {

void stopAndRemove(QMMediaPlayerViewController& player) {
    player.stop();
    player.view()->removeFromSuperview();
    player.removeFromParentViewController();
    player.setDelegate({});
}

}  // namespace WNEmbeddedPlayer
