#pragma once
#include <cstdint>
#include <streambuf>

// The byte cursor's encodings onto a stream buffer, for the message encoders.
// Each hands its bytes to the buffer in one call and returns what the buffer
// reports.
namespace rtmfplib {

std::streamsize stream_put_u8(std::streambuf& buffer, std::uint8_t value);
std::streamsize stream_put_u16(std::streambuf& buffer, std::uint16_t value);
std::streamsize stream_put_u32(std::streambuf& buffer, std::uint32_t value);
std::streamsize stream_put_u64(std::streambuf& buffer, std::uint64_t value);
std::streamsize stream_put_vlu32(std::streambuf& buffer, std::uint32_t value);

}  // namespace rtmfplib
