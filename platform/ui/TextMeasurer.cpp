#include "platform/ui/TextMeasurer.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Utf8.h"

namespace ui {

namespace {

bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

// Characters that take no room get no kern either.
double advanceWithKern(char32_t c, const Font& font, double kern) {
    double advance = TextMeasurer::advance(c, font.pointSize());
    return advance > 0 ? advance + kern : 0;
}

struct Glyph {
    std::string bytes;
    char32_t character;
    double advance;
    double lineHeight;
};

using Glyphs = std::vector<Glyph>;

Glyphs shape(const AttributedString& text, const Font& defaultFont) {
    Glyphs glyphs;
    for (auto& run : text.runs()) {
        const Font& font = run.attributes.font ? *run.attributes.font : defaultFont;
        double kern = run.attributes.kern.value_or(0);
        for (size_t pos = 0; pos < run.text.size();) {
            size_t start = pos;
            char32_t c = utf8::next(run.text, pos);
            glyphs.push_back(
                {run.text.substr(start, pos - start), c, advanceWithKern(c, font, kern), font.lineHeight()});
        }
    }
    return glyphs;
}

// A line as a glyph range [begin, end).
struct Span {
    size_t begin;
    size_t end;
};

double spanWidth(const Glyphs& g, Span s) {
    size_t end = s.end;
    while (end > s.begin && isSpace(g[end - 1].character)) --end;  // trailing spaces hang
    double w = 0;
    for (size_t i = s.begin; i < end; ++i) w += g[i].advance;
    return w;
}

TextLine makeLine(const Glyphs& g, Span s, double defaultHeight) {
    TextLine line;
    line.height = s.begin < s.end ? 0 : defaultHeight;
    for (size_t i = s.begin; i < s.end; ++i) {
        line.text += g[i].bytes;
        line.sources.push_back(i);
        line.height = std::max(line.height, g[i].lineHeight);
    }
    line.width = spanWidth(g, s);
    return line;
}

// Greedy line breaking of one paragraph.
void breakParagraph(const Glyphs& g, Span paragraph, double maxWidth, LineBreakMode mode, std::vector<Span>& out) {
    size_t lineStart = paragraph.begin;
    size_t lastBreak = 0;  // a break opportunity after lineStart, or 0
    double width = 0;
    for (size_t i = paragraph.begin; i < paragraph.end; ++i) {
        const Glyph& glyph = g[i];
        if (isWide(glyph.character) && i > lineStart) lastBreak = i;
        bool overflows = width + glyph.advance > maxWidth && i > lineStart && !isSpace(glyph.character);
        if (overflows) {
            size_t cut = mode != LineBreakMode::CharWrap && lastBreak > lineStart ? lastBreak : i;
            out.push_back({lineStart, cut});
            lineStart = cut;
            lastBreak = 0;
            width = 0;
            for (size_t k = lineStart; k < i; ++k) width += g[k].advance;
        }
        width += glyph.advance;
        if (isSpace(glyph.character) || isWide(glyph.character)) lastBreak = i + 1;
    }
    out.push_back({lineStart, paragraph.end});
}

// "…" in the size of the span's last character (or the view's font).
double ellipsisWidth(const Glyphs& g, Span s, double defaultHeight) {
    double lineHeight = s.end > s.begin ? g[s.end - 1].lineHeight : defaultHeight;
    return TextMeasurer::advance(U'…', lineHeight / Font::kLineHeightRatio);
}

// The span's text cut to fit maxWidth with "…" at the head, tail or middle.
TextLine truncateLine(const Glyphs& g, Span s, double maxWidth, LineBreakMode mode, double defaultHeight) {
    double budget = maxWidth - ellipsisWidth(g, s, defaultHeight);
    size_t head = s.begin, tail = s.end;
    double used = 0;
    if (mode == LineBreakMode::TruncateHead) {
        while (tail > s.begin && used + g[tail - 1].advance <= budget) used += g[--tail].advance;
        head = s.begin;
    } else if (mode == LineBreakMode::TruncateMiddle) {
        double half = budget / 2;
        while (head < s.end && used + g[head].advance <= half) used += g[head++].advance;
        double right = 0;
        while (tail > head && right + g[tail - 1].advance <= budget - used) right += g[--tail].advance;
    } else {
        while (head < s.end && used + g[head].advance <= budget) used += g[head++].advance;
        while (head > s.begin && isSpace(g[head - 1].character)) --head;
        tail = s.end;
    }
    TextLine line = makeLine(g, s, defaultHeight);
    line.text.clear();
    line.sources.clear();
    double width = 0;
    auto add = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            line.text += g[i].bytes;
            line.sources.push_back(i);
            width += g[i].advance;
        }
    };
    auto addEllipsis = [&] {
        line.text += TextMeasurer::kEllipsis;
        line.sources.push_back(TextLine::kEllipsis);
    };
    if (mode == LineBreakMode::TruncateHead) {
        addEllipsis();
        add(tail, s.end);
    } else if (mode == LineBreakMode::TruncateMiddle) {
        add(s.begin, head);
        addEllipsis();
        add(tail, s.end);
    } else {
        add(s.begin, head);
        addEllipsis();
    }
    line.width = width + ellipsisWidth(g, s, defaultHeight);
    return line;
}

bool isTruncating(LineBreakMode mode) {
    return mode == LineBreakMode::TruncateHead || mode == LineBreakMode::TruncateTail ||
           mode == LineBreakMode::TruncateMiddle;
}

}  // namespace

double TextMeasurer::advance(char32_t c, double pointSize) {
    if (c < 0x20) return 0;
    return isWide(c) ? pointSize : pointSize * 0.5;
}

double TextMeasurer::width(std::string_view text, const Font& font) { return width(text, font, 0); }

double TextMeasurer::width(std::string_view text, const Font& font, double kern) {
    double w = 0;
    for (size_t pos = 0; pos < text.size();) w += advanceWithKern(utf8::next(text, pos), font, kern);
    return w;
}

TextLayout TextMeasurer::layout(std::string_view text, const Font& font, double maxWidth, int maxLines,
                                LineBreakMode mode, double lineSpacing) {
    return layout(AttributedString(std::string(text)), font, maxWidth, maxLines, mode, lineSpacing);
}

TextLayout TextMeasurer::layout(const AttributedString& text, const Font& font, double maxWidth, int maxLines,
                                LineBreakMode mode, double lineSpacing) {
    TextLayout result;
    if (text.empty()) return result;
    Glyphs g = shape(text, font);
    // Paragraphs end at newlines; each keeps the span up to its end.
    std::vector<Span> spans;
    std::vector<size_t> paragraphEnds;
    size_t start = 0;
    for (size_t i = 0; i <= g.size(); ++i) {
        if (i < g.size() && g[i].character != '\n') continue;
        size_t before = spans.size();
        breakParagraph(g, {start, i}, maxWidth, mode, spans);
        paragraphEnds.insert(paragraphEnds.end(), spans.size() - before, i);
        start = i + 1;
    }
    size_t shown = spans.size();
    if (maxLines > 0 && spans.size() > static_cast<size_t>(maxLines)) {
        shown = static_cast<size_t>(maxLines);
        result.truncated = true;
    }
    for (size_t i = 0; i < shown; ++i) {
        bool last = i + 1 == shown;
        Span span = spans[i];
        // The last shown line of a cut text gathers the rest of its paragraph.
        if (last && result.truncated) span.end = paragraphEnds[i];
        bool tooWide = spanWidth(g, span) > maxWidth;
        if (isTruncating(mode) && ((last && result.truncated) || tooWide)) {
            result.lines.push_back(truncateLine(g, span, maxWidth, mode, font.lineHeight()));
            result.truncated = true;
        } else {
            result.lines.push_back(makeLine(g, spans[i], font.lineHeight()));
        }
    }
    for (auto& line : result.lines) {
        result.size.width = std::max(result.size.width, line.width);
        result.size.height += line.height;
    }
    result.size.height += lineSpacing * static_cast<double>(result.lines.size() - 1);
    return result;
}

double TextMeasurer::lineStart(const TextLine& line, const Rect& area, TextAlignment alignment) {
    if (alignment == TextAlignment::Center) return area.origin.x + (area.size.width - line.width) / 2;
    if (alignment == TextAlignment::Right) return area.origin.x + area.size.width - line.width;
    return area.origin.x;
}

size_t TextMeasurer::linesFitting(const TextLayout& layout, double maxHeight, double lineSpacing) {
    // Heights summed from line heights and scaled design units differ in
    // their last bits; a line that fits to within this still fits.
    constexpr double kSlack = 1e-6;
    double height = 0;
    size_t fit = 0;
    for (auto& line : layout.lines) {
        double next = height + (fit ? lineSpacing : 0) + line.height;
        if (next > maxHeight + kSlack && fit > 0) break;
        height = next;
        ++fit;
    }
    return fit;
}

Size TextMeasurer::measure(std::string_view text, const Font& font, Size maxSize, int maxLines, double lineSpacing,
                           LineBreakMode mode) {
    const double maxWidth = maxSize.width > 0 ? maxSize.width : kUnlimited;
    const double maxHeight = maxSize.height > 0 ? maxSize.height : kUnlimited;
    TextLayout l = layout(text, font, maxWidth, maxLines, mode, lineSpacing);
    const size_t fit = linesFitting(l, maxHeight, lineSpacing);
    if (fit < l.lines.size()) {
        double height = lineSpacing * static_cast<double>(fit - 1);
        for (size_t i = 0; i < fit; ++i) height += l.lines[i].height;
        l.size.height = height;
    }
    return l.size;
}

}  // namespace ui
