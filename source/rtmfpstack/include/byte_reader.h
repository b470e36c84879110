#pragma once
#include <cstddef>
#include <cstdint>

#include "endpoint.h"

namespace rtmfplib {

// A big-endian reader over a caller's bytes. A copy is an independent cursor
// over the same bytes; limit() on a copy makes a sub-range, and every read
// through it stays inside that sub-range, so a bad length inside one chunk
// can never read the bytes of the next.
class byte_reader {
public:
    byte_reader() = default;
    byte_reader(const std::uint8_t* data, std::uint32_t n) : start_(data), current_(data), end_(data + n), size_(n) {}

    void read_bytes(void* destination, std::uint32_t n);
    std::uint8_t read_u8();
    std::uint16_t read_u16();
    std::uint32_t read_u32();
    std::uint64_t read_u64();
    // Variable-length unsigned integers: 7 bits a byte, at most 5 bytes for
    // 32 bits and 10 for 64; bits beyond the width are dropped.
    std::uint32_t read_vlu32();
    std::uint64_t read_vlu64();
    endpoint read_address();

    // Bytes left in the current sub-range; never negative.
    std::uint32_t remaining() const { return static_cast<std::uint32_t>(end_ - current_); }
    void skip(std::uint32_t n);
    void limit(std::uint32_t n);

    const std::uint8_t* start() const { return start_; }
    const std::uint8_t* current() const { return current_; }
    const std::uint8_t* end() const { return end_; }
    std::uint32_t size() const { return size_; }
    // Resumes a reader at a position stored earlier over the same bytes.
    void seek_to(const std::uint8_t* current, const std::uint8_t* end);

private:
    const std::uint8_t* take(std::uint32_t n);
    std::uint64_t read_vlu(unsigned max_bytes);

    const std::uint8_t* start_ = nullptr;
    const std::uint8_t* current_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    std::uint32_t size_ = 0;
};

}  // namespace rtmfplib
