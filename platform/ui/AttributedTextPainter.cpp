#include "platform/ui/AttributedTextPainter.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Utf8.h"

namespace ui {

// Read run by run, as the measurer reads them, so that the indexes agree.
std::vector<AttributedTextPainter::CharacterPlace> AttributedTextPainter::placesOf(const AttributedString& text) {
    std::vector<CharacterPlace> places;
    const auto& runs = text.runs();
    for (size_t run = 0; run < runs.size(); ++run) {
        for (size_t pos = 0; pos < runs[run].text.size();) {
            size_t start = pos;
            utf8::next(runs[run].text, pos);
            places.push_back({run, start, pos - start});
        }
    }
    return places;
}

// The "…" that stands for cut text wears the run beside it.
size_t AttributedTextPainter::runOfEllipsis(const TextLine& line, size_t at) const {
    if (at > 0 && line.sources[at - 1] != TextLine::kEllipsis) return places_[line.sources[at - 1]].run;
    if (at + 1 < line.sources.size() && line.sources[at + 1] != TextLine::kEllipsis)
        return places_[line.sources[at + 1]].run;
    return 0;
}

AttributedTextPainter::AttributedTextPainter(const AttributedString& text, Defaults defaults)
    : text_(text), defaults_(std::move(defaults)), places_(placesOf(text)) {}

void AttributedTextPainter::draw(GraphicsContext& context, const TextLayout& layout, const Rect& area,
                                 TextAlignment alignment, double lineSpacing) const {
    double top = area.origin.y;
    for (const TextLine& line : layout.lines) {
        const Point origin{TextMeasurer::lineStart(line, area, alignment), top};
        const std::vector<Piece> pieces = piecesOf(line);
        for (const Piece& piece : pieces) {
            if (auto background = text_.runs()[piece.run].attributes.backgroundColor)
                context.fillRoundedRect({origin.x + piece.x, top, piece.width, line.height}, 0, *background);
        }
        for (const Piece& piece : pieces) drawPiece(context, piece, origin, line.height, alignment);
        top += line.height + lineSpacing;
    }
}

// The line cut where the run changes.
std::vector<AttributedTextPainter::Piece> AttributedTextPainter::piecesOf(const TextLine& line) const {
    const auto& runs = text_.runs();
    std::vector<Piece> pieces;
    if (runs.empty()) return pieces;
    double x = 0;
    for (size_t i = 0; i < line.sources.size(); ++i) {
        const size_t source = line.sources[i];
        const bool ellipsis = source == TextLine::kEllipsis;
        if (!ellipsis && source >= places_.size()) break;
        const size_t run = ellipsis ? runOfEllipsis(line, i) : places_[source].run;
        const std::string character = ellipsis ? std::string(TextMeasurer::kEllipsis)
                                               : runs[run].text.substr(places_[source].offset, places_[source].length);
        const auto& attributes = runs[run].attributes;
        const Font& font = attributes.font ? *attributes.font : defaults_.font;
        const double advance = TextMeasurer::width(character, font, ellipsis ? 0 : attributes.kern.value_or(0));
        // Spaces that hang past the line's end are neither drawn nor underlined.
        if (x >= line.width && advance > 0) break;
        if (pieces.empty() || pieces.back().run != run) pieces.push_back({run, "", x, 0});
        pieces.back().text += character;
        pieces.back().width += advance;
        x += advance;
    }
    return pieces;
}

// Pieces in smaller fonts sit on the line's bottom, near the larger ones' baseline.
void AttributedTextPainter::drawPiece(GraphicsContext& context, const Piece& piece, Point lineOrigin, double lineHeight,
                                      TextAlignment alignment) const {
    const auto& attributes = text_.runs()[piece.run].attributes;
    const Font& font = attributes.font ? *attributes.font : defaults_.font;
    const Color& color = attributes.color ? *attributes.color : defaults_.color;
    const Rect box{lineOrigin.x + piece.x, lineOrigin.y + lineHeight - font.lineHeight(), piece.width,
                   font.lineHeight()};
    context.drawTextLine(piece.text, font, color, box, alignment, attributes.underline);
}

}  // namespace ui
