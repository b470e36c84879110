#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextStyle.h"

namespace ui {

// Attributes of a run of text; an unset one falls back to the view's own.
struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> color;
    std::optional<Color> backgroundColor;
    // Extra space after each character, in points.
    std::optional<double> kern;
    // Paragraph style: extra points between lines, and the alignment.
    std::optional<double> lineSpacing;
    std::optional<TextAlignment> alignment;
    bool underline = false;
    bool strikethrough = false;
    std::string link;

    // These attributes with every attribute set in other laid over them.
    TextAttributes mergedWith(const TextAttributes& other) const;
    bool operator==(const TextAttributes&) const = default;
};

// Text in runs that each carry their attributes. Ranges count characters
// (Unicode code points), not bytes.
class AttributedString {
public:
    struct Run {
        std::string text;  // UTF-8
        TextAttributes attributes;
    };

    AttributedString() = default;
    explicit AttributedString(std::string text, TextAttributes attributes = {});

    std::string string() const;
    // In characters.
    size_t length() const;
    bool empty() const { return runs_.empty(); }
    const std::vector<Run>& runs() const { return runs_; }

    void append(const AttributedString& other);
    void append(std::string text, TextAttributes attributes = {});
    // Lays attributes over the characters [start, start + length), clipped
    // to the text.
    void addAttributes(const TextAttributes& attributes, size_t start, size_t length);
    // Replaces the attributes of the characters in the range.
    void setAttributes(const TextAttributes& attributes, size_t start, size_t length);
    TextAttributes attributesAt(size_t index) const;
    // The paragraph spacing: the first run's that sets one, else 0.
    double lineSpacing() const;

    bool operator==(const AttributedString&) const = default;

private:
    // Runs update on the attributes of every character in the range.
    void updateRange(size_t start, size_t length, const std::function<void(TextAttributes&)>& update);
    // Splits runs so that a run starts at the character index.
    void splitAt(size_t index);
    void mergeNeighbours();

    std::vector<Run> runs_;
};

}  // namespace ui
