#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace core::common {

// The value of one hexadecimal digit, -1 for any other character (with
// lowerCaseOnly, "A" to "F" too).
constexpr int HexDigitValue(int ch, bool lowerCaseOnly = false) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (!lowerCaseOnly && ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// The digit for value (0 to 15).
constexpr char HexDigit(unsigned value, bool upperCase = false) {
    return (upperCase ? "0123456789ABCDEF" : "0123456789abcdef")[value & 15u];
}

// Two hex digits per byte, high digit first.
std::string HexEncode(const void* bytes, size_t length, bool upperCase = false);

}  // namespace core::common
