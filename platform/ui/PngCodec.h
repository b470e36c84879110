#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Bitmap.h"

namespace ui {

// PNG through libpng's simplified interface.
class PngCodec {
public:
    static bool matches(std::string_view bytes);
    static std::optional<Bitmap> decode(std::string_view bytes);
    static std::string encode(const Bitmap& bitmap);
};

}  // namespace ui
