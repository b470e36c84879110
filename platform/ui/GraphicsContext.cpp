#include "platform/ui/GraphicsContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "platform/foundation/StartupTrace.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Utf8.h"

namespace ui {

namespace {

constexpr unsigned kTopLeft = 1, kTopRight = 2, kBottomLeft = 4, kBottomRight = 8;

int pixels(double points, double scale) { return std::max(1, static_cast<int>(std::ceil(points * scale - 1e-9))); }

// cairo wants premultiplied pixels in native-endian 32-bit words.
cairo_surface_t* surfaceOf(const Bitmap& bitmap) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.width(), bitmap.height());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < bitmap.height(); ++y) {
        const uint8_t* in = bitmap.row(y);
        auto* out = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < bitmap.width(); ++x, in += 4) {
            uint32_t a = in[3];
            auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
            out[x] = a << 24 | mul(in[0]) << 16 | mul(in[1]) << 8 | mul(in[2]);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Text cairo can show: valid UTF-8 (damage becomes U+FFFD) without control
// characters, which the fixed metrics give no width either.
std::string showableText(std::string_view text) {
    std::string out;
    for (size_t pos = 0; pos < text.size();) {
        char32_t c = utf8::next(text, pos);
        if (c >= 0x20 && c != 0x7F) utf8::append(out, c);
    }
    return out;
}

}  // namespace

struct GraphicsContext::Cairo {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    ~Cairo() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
    }
};

GraphicsContext::GraphicsContext(Size size, double scale, bool opaque)
    : size_(size), scale_(scale > 0 ? scale : 1), opaque_(opaque), cairo_(std::make_unique<Cairo>()) {
    int width = pixels(size.width, scale_), height = pixels(size.height, scale_);
    if (!Bitmap::sizeAllowed(width, height)) width = height = 1;
    cairo_->surface = cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width, height);
    cairo_->cr = cairo_create(cairo_->surface);
    cairo_scale(cairo_->cr, scale_, scale_);
}

GraphicsContext::~GraphicsContext() = default;

void GraphicsContext::save() { cairo_save(cairo_->cr); }

void GraphicsContext::restore() { cairo_restore(cairo_->cr); }

void GraphicsContext::translate(double x, double y) { cairo_translate(cairo_->cr, x, y); }

void GraphicsContext::concat(const AffineTransform& t) {
    if (!t.isInvertible()) return;  // cairo refuses singular matrices for good
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cairo_->cr, &m);
}

void GraphicsContext::beginTransparencyLayer() { cairo_push_group(cairo_->cr); }

void GraphicsContext::endTransparencyLayer(double alpha) {
    cairo_pop_group_to_source(cairo_->cr);
    cairo_paint_with_alpha(cairo_->cr, std::clamp(alpha, 0.0, 1.0));
}

void GraphicsContext::roundedRectPath(const Rect& r, double radius, unsigned corners) {
    cairo_t* cr = cairo_->cr;
    double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    radius = std::clamp(radius, 0.0, std::min(w, h) / 2);
    cairo_new_path(cr);
    if (radius <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    constexpr double kQuarter = std::numbers::pi / 2;
    auto corner = [&](unsigned bit, double cx, double cy, double from, double px, double py) {
        if (corners & bit)
            cairo_arc(cr, cx, cy, radius, from, from + kQuarter);
        else
            cairo_line_to(cr, px, py);
    };
    corner(kTopLeft, x + radius, y + radius, 2 * kQuarter, x, y);
    corner(kTopRight, x + w - radius, y + radius, 3 * kQuarter, x + w, y);
    corner(kBottomRight, x + w - radius, y + h - radius, 0, x + w, y + h);
    corner(kBottomLeft, x + radius, y + h - radius, kQuarter, x, y + h);
    cairo_close_path(cr);
}

void GraphicsContext::setColor(const Color& c) {
    cairo_set_source_rgba(cairo_->cr, c.red, c.green, c.blue, std::clamp(c.alpha, 0.0, 1.0));
}

void GraphicsContext::clipToRoundedRect(const Rect& rect, double radius, unsigned corners) {
    roundedRectPath(rect, radius, corners);
    cairo_clip(cairo_->cr);
}

void GraphicsContext::fillRoundedRect(const Rect& rect, double radius, const Color& color, unsigned corners) {
    if (color.isClear()) return;
    roundedRectPath(rect, radius, corners);
    setColor(color);
    cairo_fill(cairo_->cr);
}

void GraphicsContext::strokeRoundedRect(const Rect& rect, double radius, double lineWidth, const Color& color,
                                        unsigned corners) {
    if (lineWidth <= 0 || color.isClear()) return;
    double half = lineWidth / 2;
    Rect inside{rect.origin.x + half, rect.origin.y + half, rect.size.width - lineWidth, rect.size.height - lineWidth};
    if (inside.size.width < 0 || inside.size.height < 0) return fillRoundedRect(rect, radius, color, corners);
    roundedRectPath(inside, std::max(radius - half, 0.0), corners);
    setColor(color);
    cairo_set_line_width(cairo_->cr, lineWidth);
    cairo_stroke(cairo_->cr);
}

void GraphicsContext::strokeLine(Point from, Point to, double lineWidth, const Color& color) {
    cairo_new_path(cairo_->cr);
    cairo_move_to(cairo_->cr, from.x, from.y);
    cairo_line_to(cairo_->cr, to.x, to.y);
    setColor(color);
    cairo_set_line_width(cairo_->cr, lineWidth);
    cairo_stroke(cairo_->cr);
}

void GraphicsContext::fillEllipse(const Rect& rect, const Color& color) {
    if (rect.size.width <= 0 || rect.size.height <= 0) return;
    cairo_t* cr = cairo_->cr;
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_translate(cr, rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2);
    cairo_scale(cr, rect.size.width / 2, rect.size.height / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_restore(cr);
    setColor(color);
    cairo_fill(cr);
}

void GraphicsContext::drawBitmap(const Bitmap& bitmap, const Rect& source, const Rect& rect) {
    if (bitmap.empty()) return;
    cairo_surface_t* surface = surfaceOf(bitmap);
    paintSurface(surface, source, rect);
    cairo_surface_destroy(surface);
}

// Only the source's own pixels are sampled, so a stretched piece never
// bleeds in colour from its neighbours; padding keeps its edges from
// fading out.
void GraphicsContext::paintSurface(cairo_surface_t* surface, const Rect& source, const Rect& rect) {
    double x = std::round(source.origin.x), y = std::round(source.origin.y);
    double w = std::round(source.maxX()) - x, h = std::round(source.maxY()) - y;
    if (w <= 0 || h <= 0 || rect.size.width <= 0 || rect.size.height <= 0) return;
    cairo_t* cr = cairo_->cr;
    cairo_surface_t* piece = cairo_surface_create_for_rectangle(surface, x, y, w, h);
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cr);
    cairo_translate(cr, rect.origin.x, rect.origin.y);
    cairo_scale(cr, rect.size.width / w, rect.size.height / h);
    cairo_set_source_surface(cr, piece, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(piece);
}

void GraphicsContext::drawStretched(const Image& image, const Bitmap& bitmap, const Rect& rect) {
    cairo_surface_t* surface = surfaceOf(bitmap);
    Rect whole{0, 0, double(bitmap.width()), double(bitmap.height())};
    if (!image.isResizable()) {
        paintSurface(surface, whole, rect);
        cairo_surface_destroy(surface);
        return;
    }
    // Nine pieces: the caps keep their size, the middles stretch. Caps wider
    // than the rectangle shrink in proportion.
    const EdgeInsets& caps = image.capInsets();
    double fitX = std::min(1.0, rect.size.width / std::max(caps.left + caps.right, 1e-9));
    double fitY = std::min(1.0, rect.size.height / std::max(caps.top + caps.bottom, 1e-9));
    double px = bitmap.width() / std::max(image.size().width, 1e-9);
    double py = bitmap.height() / std::max(image.size().height, 1e-9);
    double sx[4] = {0, caps.left * px, bitmap.width() - caps.right * px, double(bitmap.width())};
    double sy[4] = {0, caps.top * py, bitmap.height() - caps.bottom * py, double(bitmap.height())};
    const Point o = rect.origin;
    double dx[4] = {o.x, o.x + caps.left * fitX, o.x + rect.size.width - caps.right * fitX, o.x + rect.size.width};
    double dy[4] = {o.y, o.y + caps.top * fitY, o.y + rect.size.height - caps.bottom * fitY, o.y + rect.size.height};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            Rect source{sx[column], sy[row], sx[column + 1] - sx[column], sy[row + 1] - sy[row]};
            Rect target{dx[column], dy[row], dx[column + 1] - dx[column], dy[row + 1] - dy[row]};
            paintSurface(surface, source, target);
        }
    }
    cairo_surface_destroy(surface);
}

namespace {

struct CrossedBoxes {
    std::mutex mutex;
    size_t count = 0;
    std::vector<std::string> names;
};

CrossedBoxes& crossedBoxes() {
    static CrossedBoxes boxes;
    return boxes;
}

}  // namespace

size_t GraphicsContext::crossedBoxCount() {
    std::lock_guard lock(crossedBoxes().mutex);
    return crossedBoxes().count;
}

std::vector<std::string> GraphicsContext::crossedBoxNames() {
    std::lock_guard lock(crossedBoxes().mutex);
    return crossedBoxes().names;
}

void GraphicsContext::resetCrossedBoxes() {
    std::lock_guard lock(crossedBoxes().mutex);
    crossedBoxes().count = 0;
    crossedBoxes().names.clear();
}

void GraphicsContext::drawImage(const Image& image, const Rect& rect, const Color& tint) {
    auto bitmap = image.bitmap();
    if (!bitmap) {
        if (rect.size.width > 0 && rect.size.height > 0) {
            std::lock_guard lock(crossedBoxes().mutex);
            crossedBoxes().names.push_back(image.description());
        }
        return drawPlaceholder(rect);
    }
    if (image.renderingMode() != ImageRenderingMode::AlwaysTemplate) return drawStretched(image, *bitmap, rect);
    // A template keeps only its shape: the tint shows through its alpha.
    cairo_push_group(cairo_->cr);
    drawStretched(image, *bitmap, rect);
    cairo_pattern_t* shape = cairo_pop_group(cairo_->cr);
    setColor(tint);
    cairo_mask(cairo_->cr, shape);
    cairo_pattern_destroy(shape);
}

void GraphicsContext::drawPlaceholder(const Rect& rect) {
    if (rect.size.width <= 0 || rect.size.height <= 0) return;
    {
        std::lock_guard lock(crossedBoxes().mutex);
        ++crossedBoxes().count;
    }
    const Color line = Color::rgb(0x99, 0x99, 0x99);
    fillRoundedRect(rect, 0, Color::rgb(0xee, 0xee, 0xee));
    strokeRoundedRect(rect, 0, 1, line);
    Point topLeft = rect.origin, bottomRight{rect.maxX(), rect.maxY()};
    strokeLine(topLeft, bottomRight, 1, line);
    strokeLine({rect.maxX(), rect.origin.y}, {rect.origin.x, rect.maxY()}, 1, line);
}

void GraphicsContext::drawTextLine(std::string_view text, const Font& font, const Color& color, const Rect& box,
                                   TextAlignment alignment, bool underline) {
    std::string shown = showableText(text);
    if (shown.empty() || color.isClear() || font.pointSize() <= 0) return;
    cairo_t* cr = cairo_->cr;
    // The first text finds and opens the fonts.
    foundation::StartupTrace::markOnce("fonts");
    cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                           font.isBold() ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, font.pointSize());
    cairo_text_extents_t glyphs;
    cairo_text_extents(cr, shown.c_str(), &glyphs);
    foundation::StartupTrace::markOnce("fonts ready");
    cairo_font_extents_t metrics;
    cairo_font_extents(cr, &metrics);
    double width = glyphs.x_advance;
    double squeeze = width > box.size.width && width > 0 ? box.size.width / width : 1;
    double drawn = width * squeeze, x = box.origin.x;
    if (alignment == TextAlignment::Center)
        x += (box.size.width - drawn) / 2;
    else if (alignment == TextAlignment::Right)
        x += box.size.width - drawn;
    double baseline = box.origin.y + (box.size.height - (metrics.ascent + metrics.descent)) / 2 + metrics.ascent;
    if (underline) fillUnderline(x, baseline, drawn, font, color);
    cairo_save(cr);
    cairo_translate(cr, x, baseline);
    cairo_scale(cr, squeeze, 1);
    cairo_new_path(cr);
    cairo_move_to(cr, 0, 0);
    setColor(color);
    if (!textStrokeWidth_) {
        cairo_show_text(cr, shown.c_str());
        cairo_restore(cr);
        return;
    }
    cairo_text_path(cr, shown.c_str());
    // The path outlives the squeeze, so the outline keeps one width all round.
    cairo_restore(cr);
    cairo_save(cr);
    setColor(color);
    cairo_set_line_width(cr, *textStrokeWidth_);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// About a fifteenth of the size thick and an eighth below the baseline, as
// text fonts draw it. Where nothing turns the drawing it lies on whole
// pixels, at least one thick, so it shows sharp rather than as two pale rows.
void GraphicsContext::fillUnderline(double x, double baseline, double width, const Font& font, const Color& color) {
    if (width <= 0) return;
    cairo_t* cr = cairo_->cr;
    double top = baseline + font.pointSize() / 8, thickness = font.pointSize() / 15;
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    cairo_save(cr);
    cairo_new_path(cr);
    if (matrix.xy == 0 && matrix.yx == 0) {
        const double left = matrix.xx * x + matrix.x0, right = matrix.xx * (x + width) + matrix.x0;
        const double y = matrix.yy * top + matrix.y0;
        const double from = std::round(std::min(left, right)), to = std::round(std::max(left, right));
        const double pixels = std::max(1.0, std::round(thickness * std::abs(matrix.yy)));
        cairo_identity_matrix(cr);
        cairo_rectangle(cr, from, std::round(y), std::max(1.0, to - from), pixels);
    } else {
        cairo_rectangle(cr, x, top, width, thickness);
    }
    setColor(color);
    cairo_fill(cr);
    cairo_restore(cr);
}

void GraphicsContext::drawText(const TextLayout& layout, const Font& font, const Color& color, const Rect& area,
                               TextAlignment alignment, double lineSpacing) {
    double y = area.origin.y;
    for (const TextLine& line : layout.lines) {
        const double x = TextMeasurer::lineStart(line, area, alignment);
        drawTextLine(line.text, font, color, {x, y, line.width, line.height}, alignment);
        y += line.height + lineSpacing;
    }
}

Bitmap GraphicsContext::bitmap() {
    cairo_surface_t* surface = cairo_->surface;
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    Bitmap out(width, height);
    if (!data || out.empty()) return out;
    for (int y = 0; y < height; ++y) {
        auto* in = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        uint8_t* row = out.row(y);
        for (int x = 0; x < width; ++x, row += 4) {
            uint32_t word = in[x];
            uint32_t a = opaque_ ? 255 : word >> 24;
            auto straight = [a](uint32_t c) {
                return static_cast<uint8_t>(a ? std::min(255u, (c * 255 + a / 2) / a) : 0);
            };
            row[0] = straight(word >> 16 & 0xFF);
            row[1] = straight(word >> 8 & 0xFF);
            row[2] = straight(word & 0xFF);
            row[3] = static_cast<uint8_t>(a);
        }
    }
    return out;
}

}  // namespace ui
