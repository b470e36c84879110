#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace protocol::rtmfp {

// An RTMFP peer id: 32 bytes, compared byte-wise.
constexpr size_t kPeerIdSize = 32;
using PeerId = std::array<uint8_t, kPeerIdSize>;

PeerId PeerIdFromBytes(const uint8_t* bytes);
// 64 lower-case hexadecimal digits, high nibble first.
std::string PeerIdToHex(const PeerId& id);
// Reads pairs of characters from the start of text into a zeroed id; only
// "0"-"9" and "a"-"f" count, any other character reads as 0. A lone last
// character fills only a high nibble; reading stops after 32 bytes.
PeerId PeerIdFromHex(const std::string& text);

}  // namespace protocol::rtmfp
