#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Bitmap.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextStyle.h"

struct _cairo_surface;

namespace ui {

class Image;
struct TextLayout;

// A picture being drawn, in points: size x scale pixels, transparent at
// first (black for an opaque one), drawn with cairo. Text uses a real
// CJK-capable font (kFontFamily) but is fitted into the boxes that the fixed
// text metrics give, so a drawing matches the layout the tests see.
class GraphicsContext {
public:
    static constexpr const char* kFontFamily = "WenQuanYi Zen Hei";

    GraphicsContext(Size size, double scale, bool opaque = false);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    Size size() const { return size_; }
    double scale() const { return scale_; }

    // Saves and restores the transform and the clip.
    void save();
    void restore();
    void translate(double x, double y);
    void concat(const AffineTransform& transform);
    // What is drawn between the two calls is laid down at once with the
    // alpha, as a view with its subviews fades as one.
    void beginTransparencyLayer();
    void endTransparencyLayer(double alpha);

    // Rounded rectangles: corners is a bit set (0 top-left, 1 top-right,
    // 2 bottom-left, 3 bottom-right) of the corners that are rounded.
    void clipToRoundedRect(const Rect& rect, double radius, unsigned corners = 0xF);
    void fillRoundedRect(const Rect& rect, double radius, const Color& color, unsigned corners = 0xF);
    // The line lies inside the rectangle, as a layer's border does.
    void strokeRoundedRect(const Rect& rect, double radius, double lineWidth, const Color& color,
                           unsigned corners = 0xF);
    void strokeLine(Point from, Point to, double lineWidth, const Color& color);
    void fillEllipse(const Rect& rect, const Color& color);

    // The image stretched over the rectangle, its cap insets kept at their
    // size when it is resizable; a template image is painted in the tint.
    // An image without pixels is drawn as a crossed box.
    void drawImage(const Image& image, const Rect& rect, const Color& tint);
    // The pixels of source (in pixels) stretched over the rectangle.
    void drawBitmap(const Bitmap& bitmap, const Rect& source, const Rect& rect);
    // A crossed box: where a picture is missing.
    void drawPlaceholder(const Rect& rect);
    // The crossed boxes drawn by every context of the process since the last
    // reset, with the names of the pictures they stand for (tools that write
    // screens report them).
    static size_t crossedBoxCount();
    static std::vector<std::string> crossedBoxNames();
    static void resetCrossedBoxes();

    // One line of text in the box: vertically centred, aligned as asked,
    // squeezed sideways when the real glyphs are wider than the box; an
    // underline runs under the glyphs in their colour.
    void drawTextLine(std::string_view text, const Font& font, const Color& color, const Rect& box,
                      TextAlignment alignment, bool underline = false);

    // While a width is set, text is outlined with lines that wide and
    // rounded joins instead of filled; nullopt goes back to filling. Not
    // part of save and restore.
    void setTextStroke(std::optional<double> lineWidth) { textStrokeWidth_ = lineWidth; }

    // Laid-out lines stacked down from the top of the area, each aligned
    // across the area's width.
    void drawText(const TextLayout& layout, const Font& font, const Color& color, const Rect& area,
                  TextAlignment alignment, double lineSpacing = 0);

    // The picture so far.
    Bitmap bitmap();

private:
    struct Cairo;

    void roundedRectPath(const Rect& rect, double radius, unsigned corners);
    void setColor(const Color& color);
    // A line of whole device pixels under the baseline, from x over width.
    void fillUnderline(double x, double baseline, double width, const Font& font, const Color& color);
    void drawStretched(const Image& image, const Bitmap& bitmap, const Rect& rect);
    void paintSurface(_cairo_surface* surface, const Rect& source, const Rect& rect);

    Size size_;
    double scale_;
    bool opaque_;
    std::unique_ptr<Cairo> cairo_;
    std::optional<double> textStrokeWidth_;
};

}  // namespace ui
