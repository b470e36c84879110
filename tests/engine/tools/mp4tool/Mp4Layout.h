#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mp4tooltest {

// One box found in an MP4 file.
struct Box {
    size_t offset = 0;  // of the size field
    uint32_t size = 0;
    std::string type;
    bool found = false;
};

uint32_t u32At(const std::string& file, size_t offset);

// The boxes in [begin, end), in order; stops at a box whose size does not fit.
std::vector<Box> childrenOf(const std::string& file, size_t begin, size_t end);

// Follows a path of container boxes from the top level, as {"moov", "trak#2",
// "mdia", "mdhd"}; "#n" picks the n-th box of that type. `found` is false when
// a step is missing.
Box findBox(const std::string& file, const std::vector<std::string>& path);

}  // namespace mp4tooltest
