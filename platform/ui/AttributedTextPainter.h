#pragma once
#include <string>
#include <vector>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextStyle.h"

namespace ui {

class GraphicsContext;
struct TextLayout;
struct TextLine;

// Draws attributed text as the measurer laid it out: on every line, each
// run's characters in the run's font and colour, over its background and
// underlined when it asks. Attributes a run leaves unset come from the view.
class AttributedTextPainter {
public:
    struct Defaults {
        Font font;
        Color color;
    };

    AttributedTextPainter(const AttributedString& text, Defaults defaults);

    // The lines stacked down from the area's top, each aligned across its
    // width.
    void draw(GraphicsContext& context, const TextLayout& layout, const Rect& area, TextAlignment alignment,
              double lineSpacing) const;

private:
    // Where a character of the text lies: its run and its bytes in that run.
    struct CharacterPlace {
        size_t run = 0;
        size_t offset = 0;
        size_t length = 0;
    };
    // A stretch of one line in one run, x measured from the line's start.
    struct Piece {
        size_t run = 0;
        std::string text;
        double x = 0;
        double width = 0;
    };

    static std::vector<CharacterPlace> placesOf(const AttributedString& text);
    size_t runOfEllipsis(const TextLine& line, size_t at) const;
    std::vector<Piece> piecesOf(const TextLine& line) const;
    void drawPiece(GraphicsContext& context, const Piece& piece, Point lineOrigin, double lineHeight,
                   TextAlignment alignment) const;

    const AttributedString& text_;
    Defaults defaults_;
    std::vector<CharacterPlace> places_;
};

}  // namespace ui
