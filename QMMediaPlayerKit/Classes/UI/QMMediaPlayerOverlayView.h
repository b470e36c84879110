#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace av {
class Player;
class PlayerLayer;
}  // namespace av

// The surface the video is drawn on: its player layer keeps the picture of
// the player's current time, which this view paints into its bounds.
class QMMediaPlayerOverlayView : public ui::View {
public:
    QMMediaPlayerOverlayView();

    void setPlayer(std::shared_ptr<av::Player> player);
    av::PlayerLayer& playerLayer() { return *playerLayer_; }
    const av::PlayerLayer& playerLayer() const { return *playerLayer_; }

    void drawContent(ui::GraphicsContext& context) const override;
    std::string className() const override { return "QMMediaPlayerOverlayView"; }

private:
    // Where a picture of the size lands under the layer's video gravity.
    ui::Rect pictureRect(ui::Size picture) const;

    std::shared_ptr<av::PlayerLayer> playerLayer_;
};
