#include "Classes/Helpers/Paste/TextEditActions.h"

#include <vector>

ui::TextRange TextEditActions::wordAround(const std::string& text, size_t position) {
    std::vector<char32_t> characters;
    for (size_t at = 0; at < text.size();) characters.push_back(ui::utf8::next(text, at));
    auto isSpace = [](char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == 0x3000; };
    size_t count = characters.size();
    size_t at = std::min(position, count);
    if (at == count || isSpace(characters[at])) {
        if (at == 0 || isSpace(characters[at - 1])) return {at, 0};
        --at;
    }
    size_t start = at, end = at;
    while (start > 0 && !isSpace(characters[start - 1])) --start;
    while (end < count && !isSpace(characters[end])) ++end;
    return {start, end - start};
}
