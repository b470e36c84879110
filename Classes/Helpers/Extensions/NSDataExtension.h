#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// Byte encodings, compression and the CRC-32 of raw data. Data is held in a
// std::string of bytes; a result of nullopt stands for "no data" (nil).
class NSDataExtension {
public:
    // No such range.
    static constexpr size_t kNotFound = static_cast<size_t>(-1);
    // Inflating stops with nullopt beyond this many output bytes, so a small
    // hostile stream cannot exhaust memory.
    static constexpr size_t kDefaultInflateLimit = 64u * 1024 * 1024;

    // (start, distance to the first zero byte at or after start), or
    // (kNotFound, 0) when start is past the data or no zero byte follows.
    static std::pair<size_t, size_t> rangeOfNullTerminatedBytesFrom(const std::string& data, int start);

    // RFC 4648 base32 without padding; case-insensitive when decoding.
    static std::optional<std::string> dataWithBase32String(const std::string& text);
    static std::string base32String(const std::string& data);

    // Consistent-overhead byte stuffing, with one 0x00 delimiter after the frame.
    static std::string encodeCOBS(const std::string& data);
    // Nullopt for a frame whose blocks run past its end or hold a zero byte.
    static std::optional<std::string> decodeCOBS(const std::string& data);

    // zlib-format streams; the inflaters also read gzip (gzipInflate detects it).
    static std::optional<std::string> zlibInflate(const std::string& data, size_t limit = kDefaultInflateLimit);
    static std::optional<std::string> gzipInflate(const std::string& data, size_t limit = kDefaultInflateLimit);
    static std::optional<std::string> zlibDeflate(const std::string& data);
    static std::optional<std::string> gzipDeflate(const std::string& data);

    // IEEE 802.3 CRC-32 (zlib's); 0 for empty data.
    static uint32_t crc32(const std::string& data);
};
