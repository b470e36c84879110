#pragma once
#include <memory>
#include <string>

#include "platform/av/VideoFrame.h"
#include "platform/ui/Layer.h"

namespace ui {
class Image;
}

namespace av {

class Player;

// The layer that shows a player's video: it keeps the picture of the
// player's current time, so a screenshot of a playing page shows the video.
class PlayerLayer : public ui::Layer {
public:
    static std::shared_ptr<PlayerLayer> layerWithPlayer(std::shared_ptr<Player> player);

    std::shared_ptr<Player> player() const { return player_; }
    void setPlayer(std::shared_ptr<Player> player) { player_ = std::move(player); }

    // "AVLayerVideoGravityResizeAspect" and its kin; kept for whoever draws it.
    std::string videoGravity = "AVLayerVideoGravityResizeAspect";

    // True once the current item has a picture to show.
    bool isReadyForDisplay() const;
    // The picture for the current time in RGBA; empty without one.
    VideoFrame currentFrame() const;
    // The same picture as an image for the view layer.
    std::shared_ptr<ui::Image> currentImage() const;

private:
    std::shared_ptr<Player> player_;
};

}  // namespace av
