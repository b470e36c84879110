#pragma once
#include <cstdint>
#include <vector>

namespace av {

// One decoded picture as 8-bit RGBA rows, width * 4 bytes each, top first.
struct VideoFrame {
    int width = 0;
    int height = 0;
    double time = 0;  // seconds on the item's timeline
    std::vector<uint8_t> rgba;

    bool empty() const { return width == 0 || height == 0; }
};

}  // namespace av
