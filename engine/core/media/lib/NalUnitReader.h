#pragma once
#include <cstddef>
#include <cstdint>

namespace core::media::lib {

// Walks NAL units that each follow a big-endian length of lengthSize bytes
// (1 to 4). A truncated length or unit ends the walk.
struct NalUnitReader {
    bool valid = true;
    const uint8_t* cursor = nullptr;
    const uint8_t* end = nullptr;
    int lengthSize = 4;
    size_t unitLength = 0;
    const uint8_t* unitStart = nullptr;

    NalUnitReader(const uint8_t* data, size_t length, int lengthSizeBytes)
        : cursor(data), end(data + length), lengthSize(lengthSizeBytes) {}

    // Moves to the next unit; valid turns false when there is none.
    void Next();
};

}  // namespace core::media::lib
