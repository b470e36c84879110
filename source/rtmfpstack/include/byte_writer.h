#pragma once
#include <cstddef>
#include <cstdint>

#include "endpoint.h"

namespace rtmfplib {

// Bytes of the shortest variable-length form of value (1 to 10).
std::uint32_t vlu_size(std::uint64_t value);

// The sequence number with every bit set, by which the flows mark an unknown
// one.
constexpr std::uint64_t invalid_sequence() { return ~std::uint64_t{0}; }

// The writing twin of byte_reader. end narrows what remaining(), reserve(),
// seek() and limit() may use; writes never pass it either, so a writer limited
// to a packet size cannot write beyond that packet.
class byte_writer {
public:
    byte_writer() = default;
    byte_writer(std::uint8_t* buffer, std::uint32_t n) : start_(buffer), current_(buffer), end_(buffer + n), size_(n) {}

    void write_bytes(const void* source, std::uint32_t n);
    void write_u8(std::uint8_t value);
    void write_u16(std::uint16_t value);
    void write_u32(std::uint32_t value);
    void write_vlu32(std::uint32_t value) { write_vlu64(value); }
    void write_vlu64(std::uint64_t value);
    void write_address(const endpoint& ep);

    std::uint32_t remaining() const { return static_cast<std::uint32_t>(end_ - current_); }
    // Moves on n bytes without writing them.
    void reserve(std::uint32_t n);
    // Moves to n bytes from start.
    void seek(std::uint32_t n);
    // Ends the writable area n bytes from start.
    void limit(std::uint32_t n);
    // A writer over the same buffer from start + n to this writer's end.
    byte_writer sub_writer(std::uint32_t n) const;

    std::uint8_t* start() const { return start_; }
    std::uint8_t* current() const { return current_; }
    std::uint8_t* end() const { return end_; }
    std::uint32_t written() const { return static_cast<std::uint32_t>(current_ - start_); }

private:
    std::uint8_t* take(std::uint32_t n);

    std::uint8_t* start_ = nullptr;
    std::uint8_t* current_ = nullptr;
    std::uint8_t* end_ = nullptr;
    std::uint32_t size_ = 0;
};

}  // namespace rtmfplib
