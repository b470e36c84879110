#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerOverlayView.h"

#include <algorithm>

#include "platform/av/PlayerLayer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

QMMediaPlayerOverlayView::QMMediaPlayerOverlayView() : playerLayer_(std::make_shared<av::PlayerLayer>()) {}

void QMMediaPlayerOverlayView::setPlayer(std::shared_ptr<av::Player> player) {
    playerLayer_->setPlayer(std::move(player));
}

ui::Rect QMMediaPlayerOverlayView::pictureRect(ui::Size picture) const {
    const ui::Rect area = bounds();
    if (playerLayer_->videoGravity == "AVLayerVideoGravityResize" || picture.width <= 0 || picture.height <= 0) {
        return area;
    }
    const double sx = area.size.width / picture.width;
    const double sy = area.size.height / picture.height;
    const bool fill = playerLayer_->videoGravity == "AVLayerVideoGravityResizeAspectFill";
    const double scale = fill ? std::max(sx, sy) : std::min(sx, sy);
    const ui::Size size{picture.width * scale, picture.height * scale};
    return {{area.origin.x + (area.size.width - size.width) / 2, area.origin.y + (area.size.height - size.height) / 2},
            size};
}

void QMMediaPlayerOverlayView::drawContent(ui::GraphicsContext& context) const {
    auto image = playerLayer_->currentImage();
    if (!image) return;
    context.save();
    context.clipToRoundedRect(bounds(), 0);
    context.drawImage(*image, pictureRect(image->size()), ui::Color::clearColor());
    context.restore();
}
