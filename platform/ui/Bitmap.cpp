#include "platform/ui/Bitmap.h"

#include <algorithm>
#include <cmath>

namespace ui {

Rgba Rgba::of(const Color& color) {
    auto byte = [](double channel) { return static_cast<uint8_t>(Color::channelByte(channel)); };
    return {byte(color.red), byte(color.green), byte(color.blue), byte(color.alpha)};
}

bool Bitmap::sizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxPixels;
}

Bitmap::Bitmap(int width, int height) {
    if (!sizeAllowed(width, height)) return;
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
}

Bitmap::Bitmap(int width, int height, std::vector<uint8_t> rgba) {
    if (!sizeAllowed(width, height) || rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        return;
    }
    width_ = width;
    height_ = height;
    pixels_ = std::move(rgba);
}

Rgba Bitmap::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    const uint8_t* p = row(y) + static_cast<size_t>(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

void Bitmap::setPixel(int x, int y, Rgba pixel) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = row(y) + static_cast<size_t>(x) * 4;
    p[0] = pixel.red;
    p[1] = pixel.green;
    p[2] = pixel.blue;
    p[3] = pixel.alpha;
}

}  // namespace ui
