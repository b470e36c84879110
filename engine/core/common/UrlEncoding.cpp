#include "engine/core/common/UrlEncoding.h"

#include "engine/core/common/Hex.h"
#include "engine/core/common/StringUtil.h"

namespace core::common {
namespace {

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
        encoded.push_back(HexDigit(byte >> 4, true));
        encoded.push_back(HexDigit(byte, true));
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
    AppendUrlDecoded(text, decoded);
    return decoded;
}

void AppendUrlDecoded(std::string_view text, std::string& out) {
    out.reserve(out.size() + text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '+') {
            out.push_back(' ');
        } else if (ch == '%') {
            const int high = i + 2 < text.size() ? HexDigitValue(static_cast<unsigned char>(text[i + 1])) : -1;
            const int low = high >= 0 ? HexDigitValue(static_cast<unsigned char>(text[i + 2])) : -1;
            if (low < 0) break;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(ch);
        }
    }
}

}  // namespace core::common
