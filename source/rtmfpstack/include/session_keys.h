#pragma once
#include <array>
#include <cstdint>

namespace rtmfplib {

// The keys a handshake produced for one session. Only the first 16 bytes of
// each key are used.
struct session_keys {
    // 1 selects the simple XOR scheme (refused unless the setting allows it).
    std::uint32_t mode = 0;
    std::array<std::uint8_t, 32> encrypt_key{};
    std::array<std::uint8_t, 32> decrypt_key{};
};

}  // namespace rtmfplib
