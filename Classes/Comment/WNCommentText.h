#pragma once
#include <cstddef>
#include <string>

// Comment texts are measured in UTF-16 code units, as the service counts
// them: a character beyond the basic plane counts twice.
class WNCommentText {
public:
    static constexpr size_t kMaxUnits = 140;

    static size_t utf16Length(const std::string& text);
    // UTF-16 units of the first `characters` code points.
    static size_t utf16Offset(const std::string& text, size_t characters);
    // The longest start of the text that fits in `units`, never ending
    // inside a character.
    static std::string prefixFitting(const std::string& text, size_t units);
    // Without the white space and line feeds at both ends.
    static std::string trimmingWhitespace(const std::string& text);
    // Without the characters of `set` (UTF-8) at both ends.
    static std::string trimmingCharacters(const std::string& text, const std::string& set);
};
