#include "platform/ui/ViewRenderer.h"

#include "platform/ui/Bitmap.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace ui {

std::shared_ptr<Image> ViewRenderer::imageOfView(View& view, const Options& options) {
    if (options.layoutFirst) {
        view.layoutIfNeeded();
        view.displayIfNeeded();
    }
    GraphicsContext context(view.bounds().size, options.scale, options.opaque);
    context.translate(-view.bounds().origin.x, -view.bounds().origin.y);
    draw(view, context);
    return Image::fromBitmap(context.bitmap(), context.scale());
}

void ViewRenderer::draw(const View& view, GraphicsContext& context) {
    const Layer& layer = view.layer();
    const Rect& bounds = view.bounds();
    context.save();
    if (layer.mask()) {
        const Layer& mask = *layer.mask();
        context.clipToRoundedRect(mask.frame(), mask.cornerRadius(), mask.maskedCorners());
    }
    context.fillRoundedRect(bounds, layer.cornerRadius(), view.backgroundColor());
    context.save();
    if (layer.masksToBounds()) context.clipToRoundedRect(bounds, layer.cornerRadius());
    view.drawContent(context);
    for (const auto& subview : view.subviews()) drawSubview(*subview, context);
    context.restore();
    context.strokeRoundedRect(bounds, layer.cornerRadius(), layer.borderWidth(), layer.borderColor());
    context.restore();
}

// Moves from the superview's bounds into the subview's: its centre (where an
// animated move shows it now), its transform about that centre, then its own
// bounds origin.
void ViewRenderer::drawSubview(const View& view, GraphicsContext& context) {
    const double alpha = view.presentationAlpha();
    if (view.isHidden() || alpha <= 0) return;
    // A view scaled to nothing (a bubble at its start) shows nothing, and
    // cairo refuses a matrix it cannot invert.
    const AffineTransform transform = view.presentationTransform();
    if (!transform.isInvertible()) return;
    const Rect& bounds = view.bounds();
    context.save();
    const Point center = view.presentationCenter();
    context.translate(center.x, center.y);
    context.concat(transform);
    context.translate(-bounds.origin.x - bounds.size.width / 2, -bounds.origin.y - bounds.size.height / 2);
    bool fades = alpha < 1;
    if (fades) context.beginTransparencyLayer();
    draw(view, context);
    if (fades) context.endTransparencyLayer(alpha);
    context.restore();
}

}  // namespace ui
