#include "Classes/Helpers/Views/WNRoundedCornerImage.h"

#include "platform/ui/Bitmap.h"
#include "platform/ui/GraphicsContext.h"

WNRoundedCornerImage::WNRoundedCornerImage(const ui::Image& source, double cornerRadius, double scale)
    : ui::Image(source.name(), source.size(), scale), cornerRadius_(cornerRadius), sourceName_(source.name()) {
    // A picture without pixels (a missing resource) stays one.
    if (!source.bitmap()) return;
    ui::Rect whole{{0, 0}, source.size()};
    ui::GraphicsContext context(source.size(), scale);
    context.clipToRoundedRect(whole, cornerRadius);
    context.drawImage(source, whole, ui::Color::clearColor());
    setBitmap(context.bitmap());
}
