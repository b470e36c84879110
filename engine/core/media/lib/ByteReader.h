#pragma once
#include <cstddef>
#include <cstdint>

namespace core::media::lib {

// A cursor over a caller's bytes; parsers advance it and check Remaining()
// before every read.
struct ByteReader {
    const uint8_t* start = nullptr;
    const uint8_t* end = nullptr;
    const uint8_t* cursor = nullptr;

    ByteReader(const void* data, size_t length)
        : start(static_cast<const uint8_t*>(data)), end(start + length), cursor(start) {}

    size_t Remaining() const { return static_cast<size_t>(end - cursor); }
    uint8_t ReadByte() { return *cursor++; }
    uint32_t ReadBigEndian(int bytes) {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value = (value << 8) | *cursor++;
        return value;
    }
};

}  // namespace core::media::lib
