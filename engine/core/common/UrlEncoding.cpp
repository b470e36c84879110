#include "engine/core/common/UrlEncoding.h"

#include "engine/core/common/StringUtil.h"

namespace core::common {
namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";

template <typename ShouldEncode>
std::string PercentEncode(const std::string& text, ShouldEncode shouldEncode) {
    std::string encoded;
    encoded.reserve(text.size());
    for (char ch : text) {
        unsigned char byte = static_cast<unsigned char>(ch);
        if (!shouldEncode(byte)) {
            encoded.push_back(ch);
            continue;
        }
        encoded.push_back('%');
        encoded.push_back(kUpperHex[byte >> 4]);
        encoded.push_back(kUpperHex[byte & 15]);
    }
    return encoded;
}

}  // namespace

std::string UrlEncode(const std::string& text) {
    return PercentEncode(text, [](unsigned char byte) { return !IsAsciiAlnum(byte); });
}

std::string UrlEncodeControlChars(const std::string& text) {
    return PercentEncode(text, [](unsigned char byte) {
        return byte <= 32 || byte >= 127 || byte == '%' || byte == '&' || byte == '=';
    });
}

std::string UrlDecode(const std::string& text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch == '+') {
            decoded.push_back(' ');
        } else if (ch == '%') {
            int high = i + 2 < text.size() ? HexDigitValue(static_cast<unsigned char>(text[i + 1])) : -1;
            int low = high >= 0 ? HexDigitValue(static_cast<unsigned char>(text[i + 2])) : -1;
            if (low < 0) break;
            decoded.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            decoded.push_back(ch);
        }
    }
    return decoded;
}

std::string HexEncode(const void* bytes, size_t length, bool upperCase) {
    const char* digits = upperCase ? kUpperHex : kLowerHex;
    const auto* data = static_cast<const unsigned char*>(bytes);
    std::string text(length * 2, '\0');
    for (size_t i = 0; i < length; ++i) {
        text[2 * i] = digits[data[i] >> 4];
        text[2 * i + 1] = digits[data[i] & 15];
    }
    return text;
}

}  // namespace core::common
