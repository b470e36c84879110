#pragma once
#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/View.h"

namespace ui {

// Read-only text. Lines wrap at the label's width up to numberOfLines (0: no
// limit) and as many as the height holds; the text shown is centred
// vertically in the bounds. Sizes that fit (sizeThatFits, the intrinsic
// size) count every line, whatever the bounds. Labels take no touches unless
// told to.
class Label : public View {
public:
    Label();
    explicit Label(const Rect& frame);

    const std::string& text() const { return text_; }
    // Setting the text drops any attributed text.
    void setText(const std::string& text);
    const std::optional<AttributedString>& attributedText() const { return attributedText_; }
    void setAttributedText(std::optional<AttributedString> text);

    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color) { textColor_ = color; }
    std::optional<Color> highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::optional<Color> color) { highlightedTextColor_ = color; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);
    // Shrinks the font (down to minimumScaleFactor) so one line fits the width.
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool on) { adjustsFontSize_ = on; }
    double minimumScaleFactor() const { return minimumScaleFactor_; }
    void setMinimumScaleFactor(double factor) { minimumScaleFactor_ = factor; }
    // The width multi-line text wraps at for its intrinsic size (0: the bounds).
    double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
    void setPreferredMaxLayoutWidth(double width);

    // The text laid out in the current bounds, as it shows: the lines that
    // fit, the last ending with "…" where text was left out and the line
    // break mode truncates.
    TextLayout displayedLayout() const;
    // The shown lines joined by newlines ("…" where cut).
    std::string displayedText() const;
    // The font actually used after shrinking to fit.
    Font displayedFont() const;
    // The text's rect inside bounds, centred vertically, aligned horizontally.
    Rect textRect() const;

    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;
    void describe(std::vector<std::string>& words) const override;
    void drawContent(GraphicsContext& context) const override;

private:
    AttributedString content() const;
    TextLayout layoutIn(double width, const Font& font, int maxLines) const;
    void contentChanged();

    std::string text_;
    std::optional<AttributedString> attributedText_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::blackColor();
    std::optional<Color> highlightedTextColor_;
    bool highlighted_ = false;
    bool enabled_ = true;
    TextAlignment alignment_ = TextAlignment::Natural;
    int numberOfLines_ = 1;
    LineBreakMode lineBreakMode_ = LineBreakMode::TruncateTail;
    bool adjustsFontSize_ = false;
    double minimumScaleFactor_ = 0;
    double preferredMaxLayoutWidth_ = 0;
};

}  // namespace ui
