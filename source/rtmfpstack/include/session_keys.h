#pragma once
#include <array>
#include <cstdint>

#include "packet_protection.h"

namespace rtmfplib {

// The keys a handshake produced for one session. The ciphers use the first
// 16 bytes of each key.
struct session_keys {
    // 1 selects the simple XOR scheme (refused unless the setting allows it).
    std::uint32_t mode = 0;
    std::array<std::uint8_t, 32> encrypt_key{};
    std::array<std::uint8_t, 32> decrypt_key{};
    // The packet HMAC keys of what this end sends and receives, each the
    // HMAC-SHA256 under the shared secret of that direction's whole key.
    std::array<std::uint8_t, 32> hmac_send_key{};
    std::array<std::uint8_t, 32> hmac_receive_key{};
    // HMACs and sequence numbers, as the two ends' key components agreed.
    packet_protection send;
    packet_protection receive;
};

}  // namespace rtmfplib
