#include "platform/ui/HtmlPainter.h"

#include <algorithm>
#include <cmath>

#include "platform/net/UrlCoding.h"
#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Utf8.h"

namespace ui {

namespace {

Color colorOf(const litehtml::web_color& color) {
    return Color::rgb(color.red, color.green, color.blue, color.alpha / 255.0);
}

GraphicsContext& contextOf(litehtml::uint_ptr hdc) { return *reinterpret_cast<GraphicsContext*>(hdc); }

bool isWide(char32_t c) { return TextMeasurer::advance(c, 1) >= 1; }

bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

Rect HtmlPainter::rectOf(const litehtml::position& pos) {
    return {double(pos.x), double(pos.y), double(pos.width), double(pos.height)};
}

HtmlPainter::HtmlPainter(std::string baseUrl, HtmlPage::PictureSource source, std::shared_ptr<Pictures> pictures)
    : baseUrl_(std::move(baseUrl)), source_(std::move(source)), pictures_(std::move(pictures)) {}

HtmlPainter::~HtmlPainter() = default;

std::string HtmlPainter::absolute(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl) const {
    std::string base = baseurl && *baseurl ? baseurl : baseUrl_;
    return net::UrlCoding::resolve(base, src ? src : "");
}

std::shared_ptr<Image> HtmlPainter::picture(const std::string& url) const {
    auto found = pictures_->arrived.find(url);
    return found == pictures_->arrived.end() ? nullptr : found->second;
}

const Font* HtmlPainter::fontOf(litehtml::uint_ptr handle) const {
    auto found = fonts_.find(handle);
    return found == fonts_.end() ? nullptr : &found->second.font;
}

litehtml::uint_ptr HtmlPainter::create_font(const litehtml::tchar_t*, int size, int weight, litehtml::font_style,
                                            unsigned int decoration, litehtml::font_metrics* fm) {
    size = std::max(size, 1);
    FontEntry entry{weight >= 600 ? Font::boldSystemFont(size) : Font::systemFont(size),
                    (decoration & litehtml::font_decoration_underline) != 0};
    if (fm) {
        fm->height = static_cast<int>(std::ceil(size * Font::kLineHeightRatio));
        fm->ascent = static_cast<int>(std::lround(fm->height * 0.8));
        fm->descent = fm->height - fm->ascent;
        fm->x_height = static_cast<int>(std::lround(size * 0.5));
        fm->draw_spaces = entry.underline;
    }
    litehtml::uint_ptr handle = nextFont_++;
    fonts_.emplace(handle, std::move(entry));
    return handle;
}

void HtmlPainter::delete_font(litehtml::uint_ptr hFont) { fonts_.erase(hFont); }

int HtmlPainter::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) {
    const Font* font = fontOf(hFont);
    return font ? static_cast<int>(std::ceil(TextMeasurer::width(text, *font))) : 0;
}

void HtmlPainter::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                            litehtml::web_color color, const litehtml::position& pos) {
    auto found = fonts_.find(hFont);
    if (found == fonts_.end()) return;
    GraphicsContext& context = contextOf(hdc);
    context.drawTextLine(text, found->second.font, colorOf(color), rectOf(pos), TextAlignment::Left);
    if (found->second.underline) {
        double y = pos.bottom() - 1.5;
        context.strokeLine({double(pos.x), y}, {double(pos.right()), y}, 1, colorOf(color));
    }
}

int HtmlPainter::pt_to_px(int pt) const { return static_cast<int>(std::lround(pt * 96.0 / 72.0)); }

void HtmlPainter::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
    Rect box = rectOf(marker.pos);
    if (marker.marker_type == litehtml::list_style_type_square)
        contextOf(hdc).fillRoundedRect(box, 0, colorOf(marker.color));
    else if (marker.marker_type != litehtml::list_style_type_none)
        contextOf(hdc).fillEllipse(box, colorOf(marker.color));
}

void HtmlPainter::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) {
    std::string url = absolute(src, baseurl);
    if (url.empty() || !source_ || pictures_->asked.count(url) || pictures_->asked.size() >= kMaxPictures) return;
    pictures_->asked[url] = true;
    std::weak_ptr<Pictures> weak = pictures_;
    pictures_->asking = true;
    source_(url, [weak, url](const std::shared_ptr<Image>& image) {
        auto pictures = weak.lock();
        if (!pictures || !image) return;
        pictures->arrived[url] = image;
        if (!pictures->asking && pictures->changed) pictures->changed();
    });
    pictures_->asking = false;
}

void HtmlPainter::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) {
    auto image = picture(absolute(src, baseurl));
    sz.width = image ? static_cast<int>(std::lround(image->size().width)) : 0;
    sz.height = image ? static_cast<int>(std::lround(image->size().height)) : 0;
}

void HtmlPainter::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
    GraphicsContext& context = contextOf(hdc);
    const Rect clip = rectOf(bg.clip_box);
    const double radius = bg.border_radius.top_left_x;
    if (bg.color.alpha > 0) context.fillRoundedRect(clip, radius, colorOf(bg.color));
    if (bg.image.empty()) return;
    auto image = picture(absolute(bg.image.c_str(), bg.baseurl.c_str()));
    if (!image || bg.image_size.width <= 0 || bg.image_size.height <= 0) return;
    const double width = bg.image_size.width, height = bg.image_size.height;
    context.save();
    context.clipToRoundedRect(clip, radius);
    const bool repeatX =
        bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
    const bool repeatY =
        bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
    double startX = bg.position_x, startY = bg.position_y;
    if (repeatX) startX -= std::ceil((startX - clip.minX()) / width) * width;
    if (repeatY) startY -= std::ceil((startY - clip.minY()) / height) * height;
    for (double y = startY; y < clip.maxY(); y += height) {
        for (double x = startX; x < clip.maxX(); x += width) {
            context.drawImage(*image, {x, y, width, height}, Color::clearColor());
            if (!repeatX) break;
        }
        if (!repeatY) break;
    }
    context.restore();
}

void HtmlPainter::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                               const litehtml::position& draw_pos, bool) {
    GraphicsContext& context = contextOf(hdc);
    auto visible = [](const litehtml::border& side) {
        return side.width > 0 && side.style != litehtml::border_style_none &&
               side.style != litehtml::border_style_hidden && side.color.alpha > 0;
    };
    const Rect box = rectOf(draw_pos);
    if (visible(borders.top))
        context.fillRoundedRect({box.minX(), box.minY(), box.width(), double(borders.top.width)}, 0,
                                colorOf(borders.top.color));
    if (visible(borders.bottom))
        context.fillRoundedRect(
            {box.minX(), box.maxY() - borders.bottom.width, box.width(), double(borders.bottom.width)}, 0,
            colorOf(borders.bottom.color));
    if (visible(borders.left))
        context.fillRoundedRect({box.minX(), box.minY(), double(borders.left.width), box.height()}, 0,
                                colorOf(borders.left.color));
    if (visible(borders.right))
        context.fillRoundedRect(
            {box.maxX() - borders.right.width, box.minY(), double(borders.right.width), box.height()}, 0,
            colorOf(borders.right.color));
}

void HtmlPainter::set_base_url(const litehtml::tchar_t* base_url) {
    if (base_url && *base_url) baseUrl_ = net::UrlCoding::resolve(baseUrl_, base_url);
}

void HtmlPainter::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
    if (tt == litehtml::text_transform_uppercase)
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    else if (tt == litehtml::text_transform_lowercase)
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
}

void HtmlPainter::get_client_rect(litehtml::position& client) const {
    client = litehtml::position(0, 0, static_cast<int>(viewportWidth_), static_cast<int>(viewportHeight_));
}

void HtmlPainter::get_media_features(litehtml::media_features& media) const {
    media.type = litehtml::media_type_screen;
    media.width = media.device_width = static_cast<int>(viewportWidth_);
    media.height = media.device_height = static_cast<int>(viewportHeight_);
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
}

void HtmlPainter::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
    language = "zh";
    culture = "CN";
}

void HtmlPainter::split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                             const std::function<void(const litehtml::tchar_t*)>& on_space) {
    std::string_view all(text);
    std::string word;
    auto flush = [&] {
        if (!word.empty()) on_word(word.c_str());
        word.clear();
    };
    for (size_t pos = 0; pos < all.size();) {
        size_t start = pos;
        char32_t c = utf8::next(all, pos);
        std::string character(all.substr(start, pos - start));
        if (isSpace(c)) {
            flush();
            on_space(character.c_str());
        } else if (isWide(c)) {
            flush();
            on_word(character.c_str());
        } else {
            word += character;
        }
    }
    flush();
}

}  // namespace ui
