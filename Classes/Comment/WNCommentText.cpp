#include "Classes/Comment/WNCommentText.h"

#include <algorithm>
#include <vector>

#include "platform/ui/Utf8.h"

namespace {

size_t unitsOf(char32_t codePoint) { return codePoint > 0xFFFF ? 2 : 1; }

std::vector<char32_t> codePoints(const std::string& text) {
    std::vector<char32_t> points;
    for (size_t at = 0; at < text.size();) points.push_back(ui::utf8::next(text, at));
    return points;
}

bool isWhitespace(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

template <typename Drop>
std::string trimming(const std::string& text, Drop drop) {
    // Byte offsets of every character start, so the kept run is cut at
    // character boundaries.
    std::vector<size_t> starts;
    std::vector<char32_t> points;
    for (size_t at = 0; at < text.size();) {
        starts.push_back(at);
        points.push_back(ui::utf8::next(text, at));
    }
    size_t first = 0, last = points.size();
    while (first < last && drop(points[first])) ++first;
    while (last > first && drop(points[last - 1])) --last;
    if (first == last) return {};
    size_t begin = starts[first];
    size_t end = last < starts.size() ? starts[last] : text.size();
    return text.substr(begin, end - begin);
}

}  // namespace

size_t WNCommentText::utf16Length(const std::string& text) {
    size_t units = 0;
    for (size_t at = 0; at < text.size();) units += unitsOf(ui::utf8::next(text, at));
    return units;
}

size_t WNCommentText::utf16Offset(const std::string& text, size_t characters) {
    size_t units = 0;
    for (size_t at = 0; at < text.size() && characters > 0; --characters) units += unitsOf(ui::utf8::next(text, at));
    return units;
}

std::string WNCommentText::prefixFitting(const std::string& text, size_t units) {
    size_t used = 0, at = 0;
    while (at < text.size()) {
        size_t next = at;
        size_t width = unitsOf(ui::utf8::next(text, next));
        if (used + width > units) break;
        used += width;
        at = next;
    }
    return text.substr(0, at);
}

std::string WNCommentText::trimmingWhitespace(const std::string& text) { return trimming(text, isWhitespace); }

std::string WNCommentText::trimmingCharacters(const std::string& text, const std::string& set) {
    auto members = codePoints(set);
    return trimming(text, [&](char32_t c) { return std::find(members.begin(), members.end(), c) != members.end(); });
}
