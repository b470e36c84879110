#include "platform/ui/AttributedString.h"

#include <cstdint>

#include "platform/ui/Utf8.h"

namespace ui {

TextAttributes TextAttributes::mergedWith(const TextAttributes& o) const {
    TextAttributes m = *this;
    if (o.font) m.font = o.font;
    if (o.color) m.color = o.color;
    if (o.backgroundColor) m.backgroundColor = o.backgroundColor;
    if (o.kern) m.kern = o.kern;
    if (o.lineSpacing) m.lineSpacing = o.lineSpacing;
    if (o.alignment) m.alignment = o.alignment;
    m.underline = m.underline || o.underline;
    m.strikethrough = m.strikethrough || o.strikethrough;
    if (!o.link.empty()) m.link = o.link;
    return m;
}

AttributedString::AttributedString(std::string text, TextAttributes attributes) {
    append(std::move(text), std::move(attributes));
}

std::string AttributedString::string() const {
    std::string all;
    for (auto& run : runs_) all += run.text;
    return all;
}

size_t AttributedString::length() const {
    size_t n = 0;
    for (auto& run : runs_) n += utf8::characterCount(run.text);
    return n;
}

void AttributedString::append(const AttributedString& other) {
    runs_.insert(runs_.end(), other.runs_.begin(), other.runs_.end());
    mergeNeighbours();
}

void AttributedString::append(std::string text, TextAttributes attributes) {
    if (text.empty()) return;
    runs_.push_back({std::move(text), std::move(attributes)});
    mergeNeighbours();
}

void AttributedString::splitAt(size_t index) {
    size_t start = 0;
    for (size_t i = 0; i < runs_.size(); ++i) {
        size_t count = utf8::characterCount(runs_[i].text);
        if (index > start && index < start + count) {
            Run tail{utf8::substring(runs_[i].text, index - start), runs_[i].attributes};
            runs_[i].text = utf8::substring(runs_[i].text, 0, index - start);
            runs_.insert(runs_.begin() + i + 1, std::move(tail));
            return;
        }
        start += count;
    }
}

void AttributedString::updateRange(size_t start, size_t length, const std::function<void(TextAttributes&)>& update) {
    size_t end = start + length < start ? SIZE_MAX : start + length;
    splitAt(start);
    splitAt(end);
    size_t at = 0;
    for (auto& run : runs_) {
        size_t count = utf8::characterCount(run.text);
        if (at >= start && at + count <= end) update(run.attributes);
        at += count;
    }
    mergeNeighbours();
}

void AttributedString::addAttributes(const TextAttributes& attributes, size_t start, size_t length) {
    updateRange(start, length, [&](TextAttributes& a) { a = a.mergedWith(attributes); });
}

void AttributedString::setAttributes(const TextAttributes& attributes, size_t start, size_t length) {
    updateRange(start, length, [&](TextAttributes& a) { a = attributes; });
}

TextAttributes AttributedString::attributesAt(size_t index) const {
    size_t at = 0;
    for (auto& run : runs_) {
        size_t count = utf8::characterCount(run.text);
        if (index < at + count) return run.attributes;
        at += count;
    }
    return {};
}

double AttributedString::lineSpacing() const {
    for (auto& run : runs_) {
        if (run.attributes.lineSpacing) return *run.attributes.lineSpacing;
    }
    return 0;
}

void AttributedString::mergeNeighbours() {
    for (size_t i = 1; i < runs_.size();) {
        if (runs_[i].attributes == runs_[i - 1].attributes) {
            runs_[i - 1].text += runs_[i].text;
            runs_.erase(runs_.begin() + i);
        } else {
            ++i;
        }
    }
}

}  // namespace ui
