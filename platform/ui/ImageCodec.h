#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Bitmap.h"

namespace ui {

// Turns picture files into pixels and back, through the system libraries
// (libpng, libjpeg-turbo, giflib). Damaged or hostile data gives null, never
// a crash: every decoder checks its sizes against the data and against
// Bitmap::kMaxPixels.
class ImageCodec {
public:
    // A PNG, a JPEG, or the first frame of a GIF.
    static std::optional<Bitmap> decode(std::string_view bytes);
    // Empty on failure.
    static std::string encodePng(const Bitmap& bitmap);
    // quality 0..1 as the caller asks (clamped). JPEG has no alpha: the
    // pixels are laid over black, as a picture without alpha shows them.
    static std::string encodeJpeg(const Bitmap& bitmap, double quality);
};

}  // namespace ui
