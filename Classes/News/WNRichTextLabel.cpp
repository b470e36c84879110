#include "Classes/News/WNRichTextLabel.h"

#include "platform/ui/Label.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Utf8.h"

namespace {

bool startsWithBreak(const ui::AttributedString& text) { return text.string().rfind('\n', 0) == 0; }

bool endsWithBreak(const ui::AttributedString& text) {
    std::string plain = text.string();
    return !plain.empty() && plain.back() == '\n';
}

// The text without its first (or last) character, attributes kept.
ui::AttributedString dropped(const ui::AttributedString& text, bool first) {
    ui::AttributedString result;
    const auto& runs = text.runs();
    for (size_t i = 0; i < runs.size(); ++i) {
        std::string kept = runs[i].text;
        if (first && i == 0) kept = ui::utf8::substring(kept, 1);
        if (!first && i + 1 == runs.size()) kept = ui::utf8::substring(kept, 0, ui::utf8::characterCount(kept) - 1);
        if (!kept.empty()) result.append(kept, runs[i].attributes);
    }
    return result;
}

std::u32string codePoints(std::string_view text) {
    std::u32string result;
    for (size_t pos = 0; pos < text.size();) result += ui::utf8::next(text, pos);
    return result;
}

}  // namespace

WNRichTextLabel::WNRichTextLabel() : font_(ui::Font::systemFont(14)) {
    setUserInteractionEnabled(true);
    addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& tap) {
        tapped(tap.locationInView(this));
    }));
}

void WNRichTextLabel::setRuns(std::vector<WNRichRun> runs, double width, const ui::Font& font, double lineSpacing) {
    for (auto& block : blocks_) block.label->removeFromSuperview();
    for (auto& run : runs_)
        if (run.attachment) run.attachment->removeFromSuperview();
    blocks_.clear();
    runs_ = std::move(runs);
    font_ = font;
    width_ = width;
    lineSpacing_ = lineSpacing;
    double y = 0;
    size_t textStart = 0;
    bool afterAttachment = false;
    for (size_t i = 0; i <= runs_.size(); ++i) {
        if (i < runs_.size() && !runs_[i].isAttachment()) continue;
        addTextBlock(textStart, i, afterAttachment, y);
        if (i == runs_.size()) break;
        // An attachment fills the width: it sits on a line of its own, and
        // a line break right after it ends that line.
        WNRichRun& run = runs_[i];
        auto box = std::make_shared<ui::View>(ui::Rect{0, y, run.attachmentSize.width, run.attachmentSize.height});
        ui::Size inner = run.attachment->frame().size;
        run.attachment->setFrame({(run.attachmentSize.width - inner.width) / 2,
                                  (run.attachmentSize.height - inner.height) / 2, inner.width, inner.height});
        box->addSubview(run.attachment);
        addSubview(box);
        y += run.attachmentSize.height;
        textStart = i + 1;
        afterAttachment = true;
    }
    size_ = {width_, y};
}

void WNRichTextLabel::addTextBlock(size_t firstRun, size_t endRun, bool dropLeadingBreak, double& y) {
    ui::AttributedString text;
    for (size_t i = firstRun; i < endRun; ++i) text.append(runs_[i].text);
    if (dropLeadingBreak && startsWithBreak(text)) text = dropped(text, true);
    if (text.empty()) return;
    // The break that ends the last line leaves no empty line after it: what
    // follows starts on the next line anyway.
    bool emptyLine = text.string() == "\n";
    if (endsWithBreak(text) && !emptyLine) text = dropped(text, false);
    auto label = std::make_shared<ui::Label>();
    label->setNumberOfLines(0);
    label->setFont(font_);
    label->setLineBreakMode(ui::LineBreakMode::CharWrap);
    double height = font_.lineHeight();
    if (!emptyLine) {
        label->setAttributedText(text);
        height = ui::TextMeasurer::layout(text, font_, width_, 0, ui::LineBreakMode::CharWrap, lineSpacing_).size.height;
    }
    label->setFrame({0, y, width_, height});
    addSubview(label);
    blocks_.push_back({label, firstRun, endRun});
    y += height;
}

std::optional<size_t> WNRichTextLabel::tappableRunAt(ui::Point point) const {
    for (const auto& block : blocks_) {
        ui::Rect frame = block.label->frame();
        if (point.y < frame.origin.y || point.y >= frame.origin.y + frame.size.height) continue;
        // The line under the point, then the character under it on that line.
        ui::TextLayout layout = block.label->displayedLayout();
        double top = frame.origin.y;
        size_t line = 0;
        for (; line < layout.lines.size(); ++line) {
            double bottom = top + layout.lines[line].height + lineSpacing_;
            if (point.y < bottom) break;
            top = bottom;
        }
        if (line >= layout.lines.size()) return std::nullopt;
        std::u32string all = codePoints(block.label->attributedText() ? block.label->attributedText()->string() : "");
        size_t cursor = 0;
        for (size_t l = 0; l <= line && cursor <= all.size(); ++l) {
            std::u32string shown = codePoints(layout.lines[l].text);
            size_t found = all.find(shown, cursor);
            if (found == std::u32string::npos) return std::nullopt;
            if (l < line) {
                cursor = found + shown.size();
                continue;
            }
            double x = 0;
            size_t index = found;
            for (char32_t c : shown) {
                x += ui::TextMeasurer::advance(c, font_.pointSize());
                if (point.x - frame.origin.x < x) break;
                ++index;
            }
            if (index >= found + shown.size()) return std::nullopt;
            cursor = index;
        }
        // Which run holds that character.
        size_t start = 0;
        for (size_t i = block.firstRun; i < block.endRun; ++i) {
            size_t length = runs_[i].text.length();
            if (cursor < start + length) return runs_[i].tapAction ? std::optional<size_t>(i) : std::nullopt;
            start += length;
        }
    }
    return std::nullopt;
}

void WNRichTextLabel::tapped(ui::Point point) {
    if (auto run = tappableRunAt(point)) runs_[*run].tapAction();
}
