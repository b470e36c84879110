#include "engine/core/common/UrlEncoding.h"

#include "engine/core/common/StringUtil.h"
#include "platform/foundation/Hex.h"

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
        foundation::Hex::append(encoded, byte, true);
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
            const int byte = foundation::Hex::byteAt(text, i + 1);
            if (byte < 0) break;
            out.push_back(static_cast<char>(byte));
            i += 2;
        } else {
            out.push_back(ch);
        }
    }
}

}  // namespace core::common
