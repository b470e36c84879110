#include "engine/protocol/rtmfp/PeerId.h"

#include <algorithm>

#include "platform/foundation/Hex.h"

namespace protocol::rtmfp {
namespace {

// Peer ids are written in lower case; any other character counts as 0.
uint8_t LowerHexNibble(char c) {
    const int value = foundation::Hex::digitValue(c, true);
    return static_cast<uint8_t>(value < 0 ? 0 : value);
}

}  // namespace

PeerId PeerIdFromBytes(const uint8_t* bytes) {
    PeerId id{};
    std::copy(bytes, bytes + kPeerIdSize, id.begin());
    return id;
}

std::string PeerIdToHex(const PeerId& id) { return foundation::Hex::encode(id.data(), id.size()); }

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
