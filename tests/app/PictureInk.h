#pragma once
#include <algorithm>
#include <functional>

#include "platform/ui/Bitmap.h"
#include "platform/ui/Geometry.h"

namespace apptest {

// Where the pixels of one kind lie inside an area of a picture: how many
// there are and the box around them (empty when there are none).
struct Ink {
    int count = 0;
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive

    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    double centreX() const { return (left + right + 1) / 2.0; }
    double centreY() const { return (top + bottom + 1) / 2.0; }
};

inline Ink inkIn(const ui::Bitmap& picture, const ui::Rect& area, const std::function<bool(ui::Rgba)>& isInk) {
    Ink ink{0, picture.width(), picture.height(), -1, -1};
    const int x0 = std::max(0, static_cast<int>(area.minX())), y0 = std::max(0, static_cast<int>(area.minY()));
    const int x1 = std::min(picture.width(), static_cast<int>(area.maxX()));
    const int y1 = std::min(picture.height(), static_cast<int>(area.maxY()));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (!isInk(picture.pixelAt(x, y))) continue;
            ++ink.count;
            ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
        }
    }
    return ink;
}

// The whole picture.
inline Ink inkIn(const ui::Bitmap& picture, const std::function<bool(ui::Rgba)>& isInk) {
    return inkIn(picture, {0, 0, double(picture.width()), double(picture.height())}, isInk);
}

}  // namespace apptest
