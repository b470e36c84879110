#include "platform/ui/Label.h"

#include <cmath>

#include "platform/ui/AttributedTextPainter.h"
#include "platform/ui/DumpText.h"
#include "platform/ui/GraphicsContext.h"

namespace ui {

Label::Label() { setUserInteractionEnabled(false); }

Label::Label(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

void Label::setText(const std::string& text) {
    if (text == text_ && !attributedText_) return;
    text_ = text;
    attributedText_.reset();
    contentChanged();
}

void Label::setAttributedText(std::optional<AttributedString> text) {
    attributedText_ = std::move(text);
    text_ = attributedText_ ? attributedText_->string() : std::string();
    contentChanged();
}

void Label::setFont(const Font& font) {
    font_ = font;
    contentChanged();
}

void Label::setNumberOfLines(int lines) {
    numberOfLines_ = std::max(lines, 0);
    contentChanged();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    lineBreakMode_ = mode;
    contentChanged();
}

void Label::setPreferredMaxLayoutWidth(double width) {
    preferredMaxLayoutWidth_ = width;
    contentChanged();
}

void Label::contentChanged() {
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

AttributedString Label::content() const { return attributedText_ ? *attributedText_ : AttributedString(text_); }

TextLayout Label::layoutIn(double width, const Font& font, int maxLines) const {
    AttributedString text = content();
    return TextMeasurer::layout(text, font, width, maxLines, lineBreakMode_, text.lineSpacing());
}

Font Label::displayedFont() const {
    if (!adjustsFontSize_ || numberOfLines_ != 1 || attributedText_) return font_;
    double width = bounds().size.width;
    double full = TextMeasurer::width(text_, font_);
    if (full <= width || full <= 0) return font_;
    double factor = std::max(width / full, minimumScaleFactor_ > 0 ? minimumScaleFactor_ : 0.0);
    return font_.withSize(font_.pointSize() * std::min(factor, 1.0));
}

// Only the lines the height holds show (the first always does), the last of
// them cut as the line break mode says: a text taller than its frame would
// otherwise run over the views above and below it.
TextLayout Label::displayedLayout() const {
    const double width = bounds().size.width;
    const Font font = displayedFont();
    TextLayout layout = layoutIn(width, font, numberOfLines_);
    const size_t fitting = TextMeasurer::linesFitting(layout, bounds().size.height, content().lineSpacing());
    if (fitting < layout.lines.size()) layout = layoutIn(width, font, static_cast<int>(fitting));
    return layout;
}

std::string Label::displayedText() const {
    std::string shown;
    for (auto& line : displayedLayout().lines) {
        if (!shown.empty()) shown += '\n';
        shown += line.text;
    }
    return shown;
}

Rect Label::textRect() const {
    TextLayout l = displayedLayout();
    const Rect& b = bounds();
    double x = b.origin.x;
    if (alignment_ == TextAlignment::Center)
        x += (b.size.width - l.size.width) / 2;
    else if (alignment_ == TextAlignment::Right)
        x += b.size.width - l.size.width;
    double y = b.origin.y + (b.size.height - l.size.height) / 2;
    return {x, y, l.size.width, l.size.height};
}

// Sizes come out in whole points, rounded up, as the platform does. A
// one-line label takes its text's whole width whatever width it is offered:
// refitting it to a longer text ("共9条" to "共12条") must let it grow.
Size Label::sizeThatFits(Size size) const {
    double width = size.width > 0 && numberOfLines_ != 1 ? size.width : TextMeasurer::kUnlimited;
    Size s = layoutIn(width, font_, numberOfLines_).size;
    return {std::ceil(s.width), std::ceil(s.height)};
}

Size Label::intrinsicContentSize() const {
    double width = TextMeasurer::kUnlimited;
    if (numberOfLines_ != 1) {
        if (preferredMaxLayoutWidth_ > 0)
            width = preferredMaxLayoutWidth_;
        else if (bounds().size.width > 0)
            width = bounds().size.width;
    }
    Size s = layoutIn(width, font_, numberOfLines_).size;
    return {std::ceil(s.width), std::ceil(s.height)};
}

void Label::drawContent(GraphicsContext& context) const {
    Color color = highlighted_ && highlightedTextColor_ ? *highlightedTextColor_ : textColor_;
    if (!attributedText_) {
        context.drawText(displayedLayout(), displayedFont(), color, textRect(), alignment_);
        return;
    }
    AttributedTextPainter(*attributedText_, {displayedFont(), color})
        .draw(context, displayedLayout(), textRect(), alignment_, attributedText_->lineSpacing());
}

void Label::describe(std::vector<std::string>& words) const {
    View::describe(words);
    words.push_back("text=" + dumpQuote(displayedText()));
    if (displayedText() != text_) words.push_back("full=" + dumpQuote(text_));
    words.push_back("font=" + font_.name() + "/" + dumpNumber(font_.pointSize()));
    words.push_back("color=" + textColor_.hexString());
    if (numberOfLines_ != 1) words.push_back("lines=" + std::to_string(numberOfLines_));
}

}  // namespace ui
