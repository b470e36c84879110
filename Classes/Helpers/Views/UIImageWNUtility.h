#pragma once
#include <memory>

namespace ui {
class Image;
struct Rect;
}  // namespace ui
class WNRoundedCornerImage;

// Image extensions of the shared utility set.
class UIImageWNUtility {
public:
    // The radius actually used: 0 for a negative one, half the shorter side
    // for one beyond the shorter side, else the radius asked for.
    static double usableCornerRadius(const ui::Image& image, double radius);
    // Null for a null image.
    static std::shared_ptr<WNRoundedCornerImage> roundedCornerImageWithCornerRadius(
        const std::shared_ptr<ui::Image>& image, double radius);
    // The part of the picture inside rect (in points, from its top-left
    // corner), clipped to the picture; null for a picture without pixels or
    // a rect that misses it.
    static std::shared_ptr<ui::Image> croppedImage(const std::shared_ptr<ui::Image>& image, const ui::Rect& rect);
};
