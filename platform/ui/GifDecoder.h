#pragma once
#include <optional>
#include <string_view>

#include "platform/ui/Bitmap.h"

namespace ui {

// The first frame of a GIF, through giflib, on a transparent canvas of the
// file's screen size.
class GifDecoder {
public:
    static bool matches(std::string_view bytes);
    static std::optional<Bitmap> decode(std::string_view bytes);
};

}  // namespace ui
