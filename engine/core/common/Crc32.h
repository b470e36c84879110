#pragma once
#include <cstdint>

namespace core::common {

// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, initial value and
// final XOR 0xFFFFFFFF). A length of 0 or less gives 0.
uint32_t Crc32(const void* buffer, int32_t length);

}  // namespace core::common
