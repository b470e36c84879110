#include "platform/ui/BoxBlur.h"

#include <algorithm>
#include <vector>

namespace ui {

// Separable: running sums across each row, then down each column over the
// row sums, divided once at the end so nothing is rounded twice.
Bitmap BoxBlur::apply(const Bitmap& bitmap, int boxSize) {
    if (bitmap.empty() || boxSize < 2) return bitmap;
    const int radius = boxSize / 2, w = bitmap.width(), h = bitmap.height();
    const auto clampX = [w](int x) { return std::clamp(x, 0, w - 1); };
    const auto clampY = [h](int y) { return std::clamp(y, 0, h - 1); };
    std::vector<uint32_t> rowSums(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = bitmap.row(y);
        uint32_t* out = rowSums.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
        for (int c = 0; c < 4; ++c) {
            uint32_t sum = 0;
            for (int x = -radius; x <= radius; ++x) sum += in[clampX(x) * 4 + c];
            for (int x = 0; x < w; ++x) {
                out[x * 4 + c] = sum;
                sum += in[clampX(x + radius + 1) * 4 + c];
                sum -= in[clampX(x - radius) * 4 + c];
            }
        }
    }
    const uint64_t area = static_cast<uint64_t>(2 * radius + 1) * static_cast<uint64_t>(2 * radius + 1);
    Bitmap blurred(w, h);
    const size_t stride = static_cast<size_t>(w) * 4;
    const auto sumAt = [&](int y, size_t i) { return rowSums[static_cast<size_t>(clampY(y)) * stride + i]; };
    for (size_t i = 0; i < stride; ++i) {
        uint64_t sum = 0;
        for (int y = -radius; y <= radius; ++y) sum += sumAt(y, i);
        for (int y = 0; y < h; ++y) {
            blurred.row(y)[i] = static_cast<uint8_t>((sum + area / 2) / area);
            sum += sumAt(y + radius + 1, i);
            sum -= sumAt(y - radius, i);
        }
    }
    return blurred;
}

}  // namespace ui
