#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace core::common {

// Lenient numbers: never fail, a missing or malformed text gives the default.
// A leading upper-case "X" reads hexadecimal digits, a leading "B" binary ones;
// otherwise the C conversions apply ("0x1F" therefore reads as 0).
int32_t ToInt(const std::string& text, int32_t defaultValue = 0);
int64_t ToInt64(const std::string& text, int64_t defaultValue = 0);
// Accepts no sign or leading white space: those give the default.
uint32_t ToUInt(const std::string& text, uint32_t defaultValue = 0);
double ToDouble(const std::string& text, double defaultValue = 0.0);

// Checked: text must be one or more decimal digits (no sign, no blanks) of a
// value that fits a signed 64-bit integer. Numbers that peers send (lengths,
// byte offsets, status codes) are read with this, so a malformed or huge one
// is refused instead of read as some other value.
bool ParseDecimal64(std::string_view text, int64_t& value);

}  // namespace core::common
