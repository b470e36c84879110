#pragma once
#include <cstdint>

// Big-endian (network order) conversions for the engine's wire formats.
// The buffer forms work at any alignment.
namespace core::common {

inline uint16_t HostToNetwork16(uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    uint16_t result;
    __builtin_memcpy(&result, bytes, 2);
    return result;
}

inline uint32_t HostToNetwork32(uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    uint32_t result;
    __builtin_memcpy(&result, bytes, 4);
    return result;
}

// Byte swapping is its own inverse.
inline uint16_t NetworkToHost16(uint16_t value) { return HostToNetwork16(value); }
inline uint32_t NetworkToHost32(uint32_t value) { return HostToNetwork32(value); }

inline uint16_t ReadBigEndian16(const void* buffer) {
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

inline uint32_t ReadBigEndian32(const void* buffer) {
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

inline uint64_t ReadBigEndian64(const void* buffer) {
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    return (static_cast<uint64_t>(ReadBigEndian32(bytes)) << 32) | ReadBigEndian32(bytes + 4);
}

inline void WriteBigEndian16(void* buffer, uint16_t value) {
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value);
}

inline void WriteBigEndian32(void* buffer, uint32_t value) {
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

inline void WriteBigEndian64(void* buffer, uint64_t value) {
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    WriteBigEndian32(bytes, static_cast<uint32_t>(value >> 32));
    WriteBigEndian32(bytes + 4, static_cast<uint32_t>(value));
}

}  // namespace core::common
