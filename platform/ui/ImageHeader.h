#pragma once
#include <optional>
#include <string_view>

namespace ui {

// Reads a picture's pixel size from the start of a PNG, JPEG or GIF file,
// checking every length against the data, so broken files give null.
class ImageHeader {
public:
    struct PixelSize {
        unsigned width;
        unsigned height;
    };
    static std::optional<PixelSize> readSize(std::string_view bytes);
    // The size a PNG's IHDR chunk gives, where the file begins with it.
    static std::optional<PixelSize> png(std::string_view bytes);

private:
    static std::optional<PixelSize> gif(std::string_view bytes);
    static std::optional<PixelSize> jpeg(std::string_view bytes);
};

}  // namespace ui
