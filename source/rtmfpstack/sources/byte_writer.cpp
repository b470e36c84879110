#include "byte_writer.h"

#include <cstring>

#include "byte_errors.h"

namespace rtmfplib {

std::uint32_t vlu_size(std::uint64_t value) {
    std::uint32_t bytes = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++bytes;
    }
    return bytes;
}

std::uint8_t* byte_writer::take(std::uint32_t n) {
    if (n > remaining()) throw writer_overbound();
    std::uint8_t* at = current_;
    current_ += n;
    return at;
}

void byte_writer::write_bytes(const void* source, std::uint32_t n) {
    std::uint8_t* at = take(n);
    if (n != 0) std::memcpy(at, source, n);
}

void byte_writer::write_u8(std::uint8_t value) { *take(1) = value; }

void byte_writer::write_u16(std::uint16_t value) {
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    write_bytes(bytes, 2);
}

void byte_writer::write_u32(std::uint32_t value) {
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                  static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    write_bytes(bytes, 4);
}

void byte_writer::write_vlu64(std::uint64_t value) {
    // Composed first, so a value that does not fit leaves the writer as it was.
    std::uint8_t bytes[10];
    const std::uint32_t n = vlu_size(value);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t shift = 7 * (n - 1 - i);
        bytes[i] = static_cast<std::uint8_t>((value >> shift) & 0x7F) | (i + 1 < n ? 0x80 : 0x00);
    }
    write_bytes(bytes, n);
}

void byte_writer::write_address(const endpoint& ep) {
    std::uint8_t bytes[19];
    std::uint32_t n = 0;
    bytes[n++] = static_cast<std::uint8_t>((ep.is_ipv6 ? 0x80 : 0x00) | (ep.origin & 0x03));
    if (ep.is_ipv6) {
        std::memcpy(bytes + n, ep.address.data(), 16);
        n += 16;
    } else {
        const std::uint32_t v4 = ep.ipv4();
        for (int shift = 24; shift >= 0; shift -= 8) bytes[n++] = static_cast<std::uint8_t>(v4 >> shift);
    }
    bytes[n++] = static_cast<std::uint8_t>(ep.port >> 8);
    bytes[n++] = static_cast<std::uint8_t>(ep.port);
    write_bytes(bytes, n);
}

void byte_writer::reserve(std::uint32_t n) { take(n); }

void byte_writer::seek(std::uint32_t n) {
    if (n > static_cast<std::uint32_t>(end_ - start_)) throw writer_overbound();
    current_ = start_ + n;
}

void byte_writer::limit(std::uint32_t n) {
    if (n > static_cast<std::uint32_t>(end_ - start_)) throw writer_overbound();
    end_ = start_ + n;
    if (current_ > end_) current_ = end_;
}

byte_writer byte_writer::sub_writer(std::uint32_t n) const {
    if (n > static_cast<std::uint32_t>(end_ - start_)) throw writer_overbound();
    byte_writer sub(start_ + n, static_cast<std::uint32_t>(end_ - start_) - n);
    if (current_ > sub.current_) sub.current_ = current_;
    return sub;
}

}  // namespace rtmfplib
