#include "Classes/Helpers/Extensions/NSStringRemoveEmoji.h"

#include <functional>
#include <string_view>

#include "platform/ui/Utf8.h"

namespace {

constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr const char* kReplacement = "\xE2\x96\xA1";  // "□"

bool isRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// Code points that continue the composed character before them.
bool extendsCharacter(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
           (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF);
}

bool startsEmoji(char32_t c) {
    if (c >= 0x2100 && c <= 0x27BF) return true;
    return c >= 0x1D000 && c <= 0x1F9FF;
}

// Calls visit(character bytes, first code point) for each composed character.
void forEachCharacter(std::string_view text, const std::function<bool(std::string_view, char32_t)>& visit) {
    size_t at = 0;
    while (at < text.size()) {
        size_t start = at;
        char32_t first = ui::utf8::next(text, at);
        char32_t previous = first;
        bool pairedIndicator = false;
        while (at < text.size()) {
            size_t peek = at;
            char32_t c = ui::utf8::next(text, peek);
            bool joins = extendsCharacter(c) || c == kZeroWidthJoiner || previous == kZeroWidthJoiner ||
                         (first == U'\r' && c == U'\n' && previous == U'\r') ||
                         (isRegionalIndicator(first) && isRegionalIndicator(c) && !pairedIndicator);
            if (!joins) break;
            if (isRegionalIndicator(c)) pairedIndicator = true;
            previous = c;
            at = peek;
        }
        if (!visit(text.substr(start, at - start), first)) return;
    }
}

std::string mapEmoji(const std::string& text, std::string_view replacement) {
    std::string out;
    out.reserve(text.size());
    forEachCharacter(text, [&](std::string_view character, char32_t first) {
        out.append(startsEmoji(first) ? replacement : character);
        return true;
    });
    return out;
}

}  // namespace

bool NSStringRemoveEmoji::isEmoji(const std::string& text) {
    if (text.empty()) return false;
    size_t at = 0;
    return startsEmoji(ui::utf8::next(text, at));
}

bool NSStringRemoveEmoji::isIncludingEmoji(const std::string& text) {
    bool found = false;
    forEachCharacter(text, [&](std::string_view, char32_t first) {
        found = startsEmoji(first);
        return !found;
    });
    return found;
}

std::string NSStringRemoveEmoji::stringByRemovingEmoji(const std::string& text) { return mapEmoji(text, {}); }

std::string NSStringRemoveEmoji::stringByReplacingEmoji(const std::string& text) {
    return mapEmoji(text, kReplacement);
}

std::string NSStringRemoveEmoji::removedEmojiString(const std::string& text) { return stringByRemovingEmoji(text); }
