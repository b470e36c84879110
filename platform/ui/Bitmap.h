#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ui/Color.h"

namespace ui {

// One pixel: 8-bit red, green, blue and alpha, not premultiplied.
struct Rgba {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;

    // The colour's channels, each rounded to a byte.
    static Rgba of(const Color& color);
    bool operator==(const Rgba&) const = default;
};

// Decoded pixels, row after row from the top, four bytes a pixel in the
// order red, green, blue, alpha (alpha not premultiplied), rows packed.
class Bitmap {
public:
    // Larger pictures are refused as damage rather than allocated: 64 Mpx.
    static constexpr uint64_t kMaxPixels = 64ull * 1024 * 1024;

    Bitmap() = default;
    // Transparent pixels.
    Bitmap(int width, int height);
    // Takes the bytes as they are; a size that does not match
    // width x height x 4 (or an empty or oversized picture) gives an empty
    // bitmap.
    Bitmap(int width, int height, std::vector<uint8_t> rgba);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }
    size_t bytesPerRow() const { return static_cast<size_t>(width_) * 4; }
    // What the pixels take in memory.
    size_t byteCount() const { return pixels_.size(); }

    const std::vector<uint8_t>& pixels() const { return pixels_; }
    std::vector<uint8_t>& pixels() { return pixels_; }
    uint8_t* row(int y) { return pixels_.data() + static_cast<size_t>(y) * bytesPerRow(); }
    const uint8_t* row(int y) const { return pixels_.data() + static_cast<size_t>(y) * bytesPerRow(); }
    Rgba pixelAt(int x, int y) const;
    void setPixel(int x, int y, Rgba pixel);

    static bool sizeAllowed(int64_t width, int64_t height);

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
};

}  // namespace ui
