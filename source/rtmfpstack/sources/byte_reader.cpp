#include "byte_reader.h"

#include <cstring>

#include "byte_errors.h"

namespace rtmfplib {

const std::uint8_t* byte_reader::take(std::uint32_t n) {
    if (n > remaining()) throw reader_overbound();
    const std::uint8_t* at = current_;
    current_ += n;
    return at;
}

void byte_reader::read_bytes(void* destination, std::uint32_t n) {
    const std::uint8_t* at = take(n);
    if (n != 0) std::memcpy(destination, at, n);
}

std::uint8_t byte_reader::read_u8() { return *take(1); }

std::uint16_t byte_reader::read_u16() {
    const std::uint8_t* p = take(2);
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

std::uint32_t byte_reader::read_u32() {
    const std::uint8_t* p = take(4);
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::uint64_t byte_reader::read_u64() {
    const std::uint64_t high = read_u32();
    return high << 32 | read_u32();
}

std::uint64_t byte_reader::read_vlu(unsigned max_bytes) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < max_bytes; ++i) {
        const std::uint8_t byte = read_u8();
        value |= byte & 0x7F;
        if ((byte & 0x80) == 0) return value;
        value <<= 7;
    }
    throw bit7var_overflow();
}

std::uint32_t byte_reader::read_vlu32() { return static_cast<std::uint32_t>(read_vlu(5)); }

std::uint64_t byte_reader::read_vlu64() { return read_vlu(10); }

endpoint byte_reader::read_address() {
    endpoint ep;
    const std::uint8_t flags = read_u8();
    ep.origin = flags & 0x03;
    if (flags & 0x80) {
        ep.is_ipv6 = 1;
        read_bytes(ep.address.data(), 16);
    } else {
        ep.set_ipv4(read_u32());
    }
    ep.port = read_u16();
    return ep;
}

void byte_reader::skip(std::uint32_t n) { take(n); }

void byte_reader::limit(std::uint32_t n) {
    if (n > remaining()) throw reader_overbound();
    end_ = current_ + n;
}

void byte_reader::seek_to(const std::uint8_t* current, const std::uint8_t* end) {
    if (current < start_ || end < current || end > start_ + size_) throw reader_overbound();
    current_ = current;
    end_ = end;
}

}  // namespace rtmfplib
