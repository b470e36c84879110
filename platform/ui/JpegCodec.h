#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Bitmap.h"

namespace ui {

// JPEG through libjpeg-turbo.
class JpegCodec {
public:
    static bool matches(std::string_view bytes);
    static std::optional<Bitmap> decode(std::string_view bytes);
    // quality 1..100.
    static std::string encode(const Bitmap& bitmap, int quality);
};

}  // namespace ui
