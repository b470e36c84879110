#include "platform/ui/Utf8.h"

namespace ui::utf8 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

char32_t next(std::string_view text, size_t& pos) {
    auto lead = static_cast<unsigned char>(text[pos]);
    size_t extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : 4;
    if (extra == 0) {
        ++pos;
        return lead;
    }
    // A stray continuation byte, a 5-byte lead, or a sequence cut off at the end.
    if (extra > 3 || (lead & 0xC0) == 0x80 || pos + extra >= text.size()) {
        ++pos;
        return kReplacement;
    }
    char32_t cp = lead & (0x3F >> extra);
    for (size_t i = 1; i <= extra; ++i) {
        auto c = static_cast<unsigned char>(text[pos + i]);
        if (!isContinuation(c)) {
            ++pos;
            return kReplacement;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += extra + 1;
    return cp;
}

size_t characterCount(std::string_view text) {
    size_t count = 0;
    for (size_t pos = 0; pos < text.size(); ++count) next(text, pos);
    return count;
}

size_t byteOffset(std::string_view text, size_t characterIndex) {
    size_t pos = 0;
    for (size_t i = 0; i < characterIndex && pos < text.size(); ++i) next(text, pos);
    return pos;
}

std::string substring(std::string_view text, size_t start, size_t count) {
    size_t from = byteOffset(text, start);
    std::string_view rest = text.substr(from);
    size_t to = count == std::string::npos ? rest.size() : byteOffset(rest, count);
    return std::string(rest.substr(0, to));
}

void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace ui::utf8
