#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// Standard base64 (RFC 4648 alphabet, "=" padding).
class Base64 {
public:
    static std::string encode(const uint8_t* bytes, size_t size);
    static std::string encode(const std::vector<uint8_t>& bytes) { return encode(bytes.data(), bytes.size()); }
    // The bytes of a text (UTF-8 as it stands).
    static std::string encodeText(std::string_view text) {
        return encode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    // Whitespace is skipped; any other character outside the alphabet, or
    // a wrong length, gives nullopt.
    static std::optional<std::vector<uint8_t>> decode(std::string_view text);
};

}  // namespace foundation
