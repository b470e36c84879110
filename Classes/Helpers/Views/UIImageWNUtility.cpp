#include "Classes/Helpers/Views/UIImageWNUtility.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Classes/Helpers/Views/WNRoundedCornerImage.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

double UIImageWNUtility::usableCornerRadius(const ui::Image& image, double radius) {
    double shorter = std::min(image.size().width, image.size().height);
    if (radius < 0) return 0;
    if (radius > shorter) return shorter / 2;
    return radius;
}

std::shared_ptr<WNRoundedCornerImage> UIImageWNUtility::roundedCornerImageWithCornerRadius(
    const std::shared_ptr<ui::Image>& image, double radius) {
    if (!image) return nullptr;
    return std::make_shared<WNRoundedCornerImage>(*image, usableCornerRadius(*image, radius),
                                                  ui::Screen::main().scale());
}

std::shared_ptr<ui::Image> UIImageWNUtility::croppedImage(const std::shared_ptr<ui::Image>& image,
                                                          const ui::Rect& rect) {
    auto source = image ? image->bitmap() : nullptr;
    if (!source) return nullptr;
    double scale = image->scale();
    int left = std::clamp(static_cast<int>(std::lround(rect.origin.x * scale)), 0, source->width());
    int top = std::clamp(static_cast<int>(std::lround(rect.origin.y * scale)), 0, source->height());
    int right =
        std::clamp(static_cast<int>(std::lround((rect.origin.x + rect.size.width) * scale)), left, source->width());
    int bottom =
        std::clamp(static_cast<int>(std::lround((rect.origin.y + rect.size.height) * scale)), top, source->height());
    if (right == left || bottom == top) return nullptr;
    ui::Bitmap cut(right - left, bottom - top);
    for (int y = top; y < bottom; ++y)
        std::memcpy(cut.row(y - top), source->row(y) + static_cast<size_t>(left) * 4, cut.bytesPerRow());
    return ui::Image::fromBitmap(std::move(cut), scale);
}
