#include "stream_put.h"

#include "byte_writer.h"

namespace rtmfplib {

namespace {

std::streamsize put_big_endian(std::streambuf& buffer, std::uint64_t value, int bytes) {
    char out[8];
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<char>(value >> (8 * (bytes - 1 - i)));
    return buffer.sputn(out, bytes);
}

}  // namespace

std::streamsize stream_put_u8(std::streambuf& buffer, std::uint8_t value) { return put_big_endian(buffer, value, 1); }
std::streamsize stream_put_u16(std::streambuf& buffer, std::uint16_t value) { return put_big_endian(buffer, value, 2); }
std::streamsize stream_put_u32(std::streambuf& buffer, std::uint32_t value) { return put_big_endian(buffer, value, 4); }
std::streamsize stream_put_u64(std::streambuf& buffer, std::uint64_t value) { return put_big_endian(buffer, value, 8); }

std::streamsize stream_put_vlu32(std::streambuf& buffer, std::uint32_t value) {
    std::uint8_t bytes[5];
    byte_writer writer(bytes, sizeof bytes);
    writer.write_vlu32(value);
    return buffer.sputn(reinterpret_cast<const char*>(bytes), writer.written());
}

}  // namespace rtmfplib
