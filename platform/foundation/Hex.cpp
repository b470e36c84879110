#include "platform/foundation/Hex.h"

namespace foundation {

std::string Hex::encode(const void* bytes, size_t length, bool upperCase) {
    const auto* data = static_cast<const uint8_t*>(bytes);
    std::string text;
    text.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) append(text, data[i], upperCase);
    return text;
}

std::optional<std::vector<uint8_t>> Hex::decode(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (size_t at = 0; at < text.size(); at += 2) {
        const int byte = byteAt(text, at);
        if (byte < 0) return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(byte));
    }
    return bytes;
}

}  // namespace foundation
