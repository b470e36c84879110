#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// Hexadecimal text, the one reader and writer of it for the whole tree: two
// digits per byte, high digit first.
class Hex {
public:
    // The value of one digit, -1 for any other character (with
    // lowerCaseOnly, "A" to "F" too).
    static constexpr int digitValue(int ch, bool lowerCaseOnly = false) {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (!lowerCaseOnly && ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    }

    // The digit for value (its low four bits).
    static constexpr char digit(unsigned value, bool upperCase = false) {
        return (upperCase ? "0123456789ABCDEF" : "0123456789abcdef")[value & 15u];
    }

    // The byte the two digits at text[at] and text[at + 1] spell, -1 when
    // either is missing or not a digit.
    static constexpr int byteAt(std::string_view text, size_t at) {
        if (at >= text.size() || text.size() - at < 2) return -1;
        const int high = digitValue(static_cast<unsigned char>(text[at]));
        const int low = digitValue(static_cast<unsigned char>(text[at + 1]));
        return high < 0 || low < 0 ? -1 : high * 16 + low;
    }

    // Appends the two digits of byte.
    static void append(std::string& out, uint8_t byte, bool upperCase = false) {
        out.push_back(digit(byte >> 4, upperCase));
        out.push_back(digit(byte, upperCase));
    }

    static std::string encode(const void* bytes, size_t length, bool upperCase = false);
    static std::string encode(std::string_view bytes, bool upperCase = false) {
        return encode(bytes.data(), bytes.size(), upperCase);
    }

    // The bytes of text, digits of either case; nullopt for an odd length or
    // any character that is not a digit.
    static std::optional<std::vector<uint8_t>> decode(std::string_view text);
};

}  // namespace foundation
