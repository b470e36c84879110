#include "engine/core/common/StringUtil.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace core::common {

std::string& MakeUpper(std::string& text) {
    for (char& ch : text) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return text;
}

std::string& MakeLower(std::string& text) {
    for (char& ch : text) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return text;
}

std::string ToUpper(const std::string& text) {
    std::string copy = text;
    return MakeUpper(copy);
}

std::string ToLower(const std::string& text) {
    std::string copy = text;
    return MakeLower(copy);
}

std::string& Trim(std::string& text) {
    const std::string_view kept = TrimmedView(text);
    const size_t begin = static_cast<size_t>(kept.data() - text.data());
    text.erase(begin + kept.size());
    text.erase(0, begin);
    return text;
}

std::string_view TrimmedView(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && IsSpace(static_cast<unsigned char>(text[end - 1]))) --end;
    size_t begin = 0;
    while (begin < end && IsSpace(static_cast<unsigned char>(text[begin]))) ++begin;
    return text.substr(begin, end - begin);
}

int ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return 0;
    int count = 0;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
        ++count;
    }
    return count;
}

std::string Printable(std::string_view text) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte < 0x7F) {
            shown.push_back(ch);
        } else {
            shown += "\\x";
            shown.push_back(kHexDigits[byte >> 4]);
            shown.push_back(kHexDigits[byte & 0x0F]);
        }
    }
    return shown;
}

int CompareCString(const char* a, const char* b, bool ignoreCase) {
    return ignoreCase ? strcasecmp(a, b) : strcmp(a, b);
}

// Every byte counts, a NUL inside a text too: a text from outside that holds
// one ("chunked\0...") is not the word before it.
int CompareString(const std::string& a, const std::string& b, bool ignoreCase) {
    const auto fold = [ignoreCase](char ch) {
        const auto byte = static_cast<unsigned char>(ch);
        return ignoreCase && byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : static_cast<int>(byte);
    };
    const size_t shared = std::min(a.size(), b.size());
    for (size_t i = 0; i < shared; ++i) {
        if (fold(a[i]) != fold(b[i])) return fold(a[i]) - fold(b[i]);
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace core::common
