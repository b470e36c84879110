#include "Mp4Layout.h"

namespace mp4tooltest {

uint32_t u32At(const std::string& file, size_t offset) {
    if (offset + 4 > file.size()) return 0;
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(file[offset + i])); };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

std::vector<Box> childrenOf(const std::string& file, size_t begin, size_t end) {
    std::vector<Box> boxes;
    for (size_t at = begin; at + 8 <= end;) {
        Box box{at, u32At(file, at), file.substr(at + 4, 4), true};
        if (box.size < 8 || at + box.size > end) break;
        boxes.push_back(box);
        at += box.size;
    }
    return boxes;
}

Box findBox(const std::string& file, const std::vector<std::string>& path) {
    Box current{0, static_cast<uint32_t>(file.size()), "", true};
    size_t begin = 0;
    for (const std::string& step : path) {
        size_t hash = step.find('#');
        std::string type = step.substr(0, hash);
        int wanted = hash == std::string::npos ? 1 : std::stoi(step.substr(hash + 1));
        Box next;
        for (const Box& child : childrenOf(file, begin, current.offset + current.size)) {
            if (child.type == type && --wanted == 0) {
                next = child;
                break;
            }
        }
        if (!next.found) return next;
        current = next;
        begin = current.offset + 8;
    }
    return current;
}

}  // namespace mp4tooltest
