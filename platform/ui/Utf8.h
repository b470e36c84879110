#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace ui::utf8 {

// The code point starting at pos, moving pos past it. A malformed or cut-off
// sequence gives U+FFFD and moves one byte, so no input reads out of bounds.
char32_t next(std::string_view text, size_t& pos);
size_t characterCount(std::string_view text);
// Byte offset of the character with this index (text.size() past the end).
size_t byteOffset(std::string_view text, size_t characterIndex);
// The characters [start, start + count) of the text.
std::string substring(std::string_view text, size_t start, size_t count = std::string::npos);
void append(std::string& out, char32_t codePoint);

}  // namespace ui::utf8
