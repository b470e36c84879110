#include "engine/protocol/rtmfp/PeerId.h"

#include <algorithm>

namespace protocol::rtmfp {
namespace {

uint8_t LowerHexNibble(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    return 0;
}

}  // namespace

PeerId PeerIdFromBytes(const uint8_t* bytes) {
    PeerId id{};
    std::copy(bytes, bytes + kPeerIdSize, id.begin());
    return id;
}

std::string PeerIdToHex(const PeerId& id) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(kPeerIdSize * 2);
    for (uint8_t byte : id) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

PeerId PeerIdFromHex(const std::string& text) {
    PeerId id{};
    for (size_t i = 0; i < kPeerIdSize && 2 * i < text.size(); ++i) {
        uint8_t byte = static_cast<uint8_t>(LowerHexNibble(text[2 * i]) << 4);
        if (2 * i + 1 < text.size()) byte |= LowerHexNibble(text[2 * i + 1]);
        id[i] = byte;
    }
    return id;
}

}  // namespace protocol::rtmfp
