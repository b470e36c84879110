#pragma once
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextStyle.h"

namespace ui {

struct TextLine {
    // Stands in sources for the "…" that replaces what was cut.
    static constexpr size_t kEllipsis = std::numeric_limits<size_t>::max();

    std::string text;  // as shown, "…" included
    double width = 0;
    double height = 0;
    // For each character shown, its index (in characters) in the text laid
    // out, so that each can be drawn with its run's attributes.
    std::vector<size_t> sources;
};

struct TextLayout {
    std::vector<TextLine> lines;
    Size size;
    // Text was left out (lines beyond the limit, or cut by truncation).
    bool truncated = false;
};

// Measures text with fixed metrics so that layouts come out the same on every
// machine. Every font has line height = size x 1.193359375. Advance widths
// per character, in ems (one em = the point size):
//   - CJK ideographs, kana, hangul, full-width forms, CJK punctuation and
//     emoji: 1
//   - control characters (below U+0020): 0
//   - everything else (Latin letters, digits, space, punctuation): 0.5
// plus the run's kern after each character. Lines break after spaces and
// around CJK characters; a word longer than the line breaks between
// characters. Spaces at the end of a line take no width.
class TextMeasurer {
public:
    static constexpr double kUnlimited = std::numeric_limits<double>::infinity();
    static constexpr const char* kEllipsis = "…";

    static double advance(char32_t character, double pointSize);
    // One line, no wrapping.
    static double width(std::string_view text, const Font& font);
    // One line of a run that adds kern after each character it advances by.
    static double width(std::string_view text, const Font& font, double kern);
    // maxLines 0 means no limit; maxWidth kUnlimited means no wrapping.
    static TextLayout layout(const AttributedString& text, const Font& font, double maxWidth, int maxLines = 0,
                             LineBreakMode mode = LineBreakMode::WordWrap, double lineSpacing = 0);
    static TextLayout layout(std::string_view text, const Font& font, double maxWidth, int maxLines = 0,
                             LineBreakMode mode = LineBreakMode::WordWrap, double lineSpacing = 0);
    // How many of the layout's lines a height holds, the first always
    // counting; all of them when the height is not finite.
    static size_t linesFitting(const TextLayout& layout, double maxHeight, double lineSpacing = 0);
    // Where a laid-out line starts across the area, aligned as asked.
    static double lineStart(const TextLine& line, const Rect& area, TextAlignment alignment);
    // The bounding size of the text within maxSize.width (height limits the
    // number of whole lines when finite, the first line always counting). A
    // width or height of 0 sets no limit, as sizeThatFits reads it.
    static Size measure(std::string_view text, const Font& font, Size maxSize = {kUnlimited, kUnlimited},
                        int maxLines = 0, double lineSpacing = 0, LineBreakMode mode = LineBreakMode::WordWrap);
};

}  // namespace ui
