#pragma once
#include <string>

// Emoji tests and removal on UTF-8 texts. A composed character counts as an
// emoji when its first code point lies in U+2100...U+27BF or, beyond the
// basic plane, in U+1D000...U+1F9FF.
class NSStringRemoveEmoji {
public:
    // Looks at the first composed character only; NO for an empty text.
    static bool isEmoji(const std::string& text);
    static bool isIncludingEmoji(const std::string& text);
    static std::string stringByRemovingEmoji(const std::string& text);
    // Each emoji becomes "□".
    static std::string stringByReplacingEmoji(const std::string& text);
    static std::string removedEmojiString(const std::string& text);
};
