#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "platform/ui/TextRange.h"

namespace ui {

// The text being edited with its selection and the marked (still being
// composed by an input method) part, all in characters.
class TextBuffer {
public:
    const std::string& text() const { return text_; }
    size_t length() const { return length_; }
    // Replaces everything; the caret goes to the end.
    void setText(const std::string& text);

    const TextRange& selection() const { return selection_; }
    // Clipped to the text.
    void select(TextRange range);
    const std::optional<TextRange>& markedRange() const { return marked_; }

    // The range typing replaces: the marked text if any, else the selection.
    TextRange replacementRange() const { return marked_ ? *marked_ : selection_; }
    // The range a backspace removes: the selection, or the character before
    // the caret; null at the very start.
    std::optional<TextRange> deletionRange() const;
    // Replaces the range (clipped) and puts the caret after the new text.
    void replace(TextRange range, const std::string& replacement);
    // Puts composing text in place of the marked text (or the selection);
    // selectedWithin is the caret inside it.
    void setMarkedText(const std::string& marked, TextRange selectedWithin);
    // Accepts the composed text as typed.
    void unmarkText() { marked_.reset(); }
    std::string substring(TextRange range) const;

private:
    TextRange clip(TextRange range) const;

    std::string text_;
    size_t length_ = 0;
    TextRange selection_;
    std::optional<TextRange> marked_;
};

}  // namespace ui
