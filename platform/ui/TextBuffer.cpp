#include "platform/ui/TextBuffer.h"

#include <algorithm>

#include "platform/ui/Utf8.h"

namespace ui {

void TextBuffer::setText(const std::string& text) {
    text_ = text;
    length_ = utf8::characterCount(text_);
    selection_ = {length_, 0};
    marked_.reset();
}

TextRange TextBuffer::clip(TextRange r) const {
    size_t location = std::min(r.location, length_);
    return {location, std::min(r.length, length_ - location)};
}

void TextBuffer::select(TextRange range) { selection_ = clip(range); }

std::optional<TextRange> TextBuffer::deletionRange() const {
    if (marked_) return *marked_;
    if (selection_.length > 0) return selection_;
    if (selection_.location == 0) return std::nullopt;
    return TextRange{selection_.location - 1, 1};
}

void TextBuffer::replace(TextRange range, const std::string& replacement) {
    range = clip(range);
    size_t from = utf8::byteOffset(text_, range.location);
    size_t to = utf8::byteOffset(text_, range.end());
    text_.replace(from, to - from, replacement);
    length_ = utf8::characterCount(text_);
    selection_ = {range.location + utf8::characterCount(replacement), 0};
    marked_.reset();
}

void TextBuffer::setMarkedText(const std::string& marked, TextRange selectedWithin) {
    TextRange range = clip(replacementRange());
    replace(range, marked);
    size_t count = utf8::characterCount(marked);
    if (count > 0) marked_ = TextRange{range.location, count};
    TextRange inside{std::min(selectedWithin.location, count), 0};
    inside.length = std::min(selectedWithin.length, count - inside.location);
    selection_ = {range.location + inside.location, inside.length};
}

std::string TextBuffer::substring(TextRange range) const {
    range = clip(range);
    return utf8::substring(text_, range.location, range.length);
}

}  // namespace ui
