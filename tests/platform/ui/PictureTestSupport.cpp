#include "tests/platform/ui/PictureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/support/TestSupport.h"

namespace ui {

std::string runPython(const std::string& script, const std::filesystem::path& folder) {
    testsupport::writeFile(folder / "script.py", script);
    std::string output;
    // Debian's interpreter: python3-pil and python3-numpy are installed for
    // it, whatever other python3 comes first on the path.
    int status = testsupport::runCommand(
        "/usr/bin/python3 '" + (folder / "script.py").string() + "' '" + folder.string() + "'", &output);
    EXPECT_EQ(status, 0) << output;
    return output;
}

Bitmap gradientBitmap(int width, int height, bool withAlpha) {
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto red = static_cast<uint8_t>(x * 255 / std::max(width - 1, 1));
            auto green = static_cast<uint8_t>(y * 255 / std::max(height - 1, 1));
            auto blue = static_cast<uint8_t>((x + y) * 255 / std::max(width + height - 2, 1));
            auto alpha = static_cast<uint8_t>(withAlpha ? 255 - green : 255);
            bitmap.setPixel(x, y, {red, green, blue, alpha});
        }
    }
    return bitmap;
}

int largestDifference(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return 255;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            Rgba p = a.pixelAt(x, y), q = b.pixelAt(x, y);
            if (p.alpha == 0 && q.alpha == 0) continue;
            for (auto [u, v] : {std::pair{p.red, q.red}, {p.green, q.green}, {p.blue, q.blue}, {p.alpha, q.alpha}}) {
                largest = std::max(largest, std::abs(int(u) - int(v)));
            }
        }
    }
    return largest;
}

}  // namespace ui
