#include "Classes/Helpers/Extensions/NSStringBlank.h"

#include "platform/ui/Utf8.h"

namespace {

bool isWhitespaceOrLineBreak(char32_t c) {
    switch (c) {
        case U'\t':
        case U'\n':
        case 0x0B:
        case 0x0C:
        case U'\r':
        case U' ':
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return c >= 0x2000 && c <= 0x200A;
    }
}

}  // namespace

bool NSStringBlank::isBlank(const std::string& text) {
    if (text == "(null)") return true;
    for (size_t at = 0; at < text.size();)
        if (!isWhitespaceOrLineBreak(ui::utf8::next(text, at))) return false;
    return true;
}
