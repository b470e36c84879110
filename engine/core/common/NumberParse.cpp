#include "engine/core/common/NumberParse.h"

#include <cstdint>
#include <cstdlib>

#include "engine/core/common/StringUtil.h"
#include "platform/foundation/Hex.h"

namespace core::common {
namespace {

// Digits after the one-letter prefix, up to the first byte that is not one;
// wraps modulo 2^64.
uint64_t ReadDigitsAfterPrefix(const std::string& text, int base) {
    uint64_t value = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        int digit = foundation::Hex::digitValue(static_cast<unsigned char>(text[i]));
        if (digit < 0 || digit >= base) break;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    return value;
}

enum class Form { Default, Decimal, Hex, Binary };

Form FormOf(const std::string& text) {
    if (text.empty()) return Form::Default;
    unsigned char first = static_cast<unsigned char>(text[0]);
    if (first == 'X') return Form::Hex;
    if (first == 'B') return Form::Binary;
    if (first == '+' || first == '-' || IsDigit(first) || IsSpace(first)) return Form::Decimal;
    return Form::Default;
}

}  // namespace

int32_t ToInt(const std::string& text, int32_t defaultValue) {
    switch (FormOf(text)) {
        case Form::Decimal: return static_cast<int32_t>(strtol(text.c_str(), nullptr, 10));
        case Form::Hex: return static_cast<int32_t>(ReadDigitsAfterPrefix(text, 16));
        case Form::Binary: return static_cast<int32_t>(ReadDigitsAfterPrefix(text, 2));
        case Form::Default: break;
    }
    return defaultValue;
}

int64_t ToInt64(const std::string& text, int64_t defaultValue) {
    switch (FormOf(text)) {
        case Form::Decimal: return strtoll(text.c_str(), nullptr, 10);
        case Form::Hex: return static_cast<int64_t>(ReadDigitsAfterPrefix(text, 16));
        case Form::Binary: return static_cast<int64_t>(ReadDigitsAfterPrefix(text, 2));
        case Form::Default: break;
    }
    return defaultValue;
}

uint32_t ToUInt(const std::string& text, uint32_t defaultValue) {
    switch (FormOf(text)) {
        case Form::Decimal: {
            if (!IsDigit(static_cast<unsigned char>(text[0]))) return defaultValue;
            uint32_t value = 0;
            for (char ch : text) {
                if (!IsDigit(static_cast<unsigned char>(ch))) break;
                value = value * 10u + static_cast<uint32_t>(ch - '0');
            }
            return value;
        }
        case Form::Hex: return static_cast<uint32_t>(ReadDigitsAfterPrefix(text, 16));
        case Form::Binary: return static_cast<uint32_t>(ReadDigitsAfterPrefix(text, 2));
        case Form::Default: break;
    }
    return defaultValue;
}

bool ParseDecimal64(std::string_view text, int64_t& value) {
    if (text.empty()) return false;
    uint64_t result = 0;
    for (char ch : text) {
        if (!IsDigit(static_cast<unsigned char>(ch))) return false;
        const uint64_t digit = static_cast<uint64_t>(ch - '0');
        if (result > (static_cast<uint64_t>(INT64_MAX) - digit) / 10) return false;
        result = result * 10 + digit;
    }
    value = static_cast<int64_t>(result);
    return true;
}

double ToDouble(const std::string& text, double defaultValue) {
    if (text.empty()) return defaultValue;
    return strtod(text.c_str(), nullptr);
}

}  // namespace core::common
