#pragma once
#include "platform/ui/Bitmap.h"

namespace ui {

// A box blur: every channel of every pixel (alpha included) becomes the
// mean of the boxSize x boxSize square around it, pixels past the edges
// counting as copies of the edge. Even sizes are taken one larger; a size
// below 2 leaves the pixels as they are.
class BoxBlur {
public:
    static Bitmap apply(const Bitmap& bitmap, int boxSize);
};

}  // namespace ui
