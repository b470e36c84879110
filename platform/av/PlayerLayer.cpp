#include "platform/av/PlayerLayer.h"

#include "platform/av/FrameImage.h"
#include "platform/av/Player.h"

namespace av {

std::shared_ptr<PlayerLayer> PlayerLayer::layerWithPlayer(std::shared_ptr<Player> player) {
    auto layer = std::make_shared<PlayerLayer>();
    layer->setPlayer(std::move(player));
    return layer;
}

bool PlayerLayer::isReadyForDisplay() const { return !currentFrame().empty(); }

VideoFrame PlayerLayer::currentFrame() const {
    if (!player_ || !player_->currentItem()) return {};
    return player_->currentItem()->currentFrame();
}

std::shared_ptr<ui::Image> PlayerLayer::currentImage() const {
    const VideoFrame frame = currentFrame();
    return frame.empty() ? nullptr : imageFromFrame(frame);
}

}  // namespace av
