#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>

namespace core::common {

// printf-style formatting into a new string; the size is measured first, so
// any length works.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list arguments);

// Appends the formatted text to text and returns it.
std::string& AppendFormat(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string& AppendFormatV(std::string& text, const char* format, va_list arguments);

// A bare "%s" is how finished texts are handed on (the log's outputs and
// hook): its text, or null for any other pattern or a null text.
const char* BareText(const char* format, va_list arguments);

std::string IntToString(int32_t value);
std::string UIntToString(uint32_t value);
std::string Int64ToString(int64_t value);
std::string DoubleToString(double value);  // "%.10g"

}  // namespace core::common
