#include "Classes/News/WNRichTextLabel.h"

#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Touch.h"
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
    addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer& tap) { tapped(tap.locationInView(this)); }));
}

void WNRichTextLabel::setRuns(std::vector<WNRichRun> runs, double width, const ui::Font& font, double lineSpacing) {
    clearHighlight();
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
        addTextRuns(textStart, i, afterAttachment, y);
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

// Text between two attachments: a paragraph whose first run asks for space
// after it closes its label at its line break, and the space follows.
void WNRichTextLabel::addTextRuns(size_t firstRun, size_t endRun, bool dropLeadingBreak, double& y) {
    size_t blockStart = firstRun;
    size_t paragraphStart = firstRun;
    for (size_t i = firstRun; i < endRun; ++i) {
        if (!endsWithBreak(runs_[i].text)) continue;
        const double spacing = runs_[paragraphStart].paragraphSpacing;
        paragraphStart = i + 1;
        if (spacing <= 0) continue;
        addTextBlock(blockStart, i + 1, dropLeadingBreak && blockStart == firstRun, y);
        y += lineSpacing_ + spacing;
        blockStart = i + 1;
    }
    addTextBlock(blockStart, endRun, dropLeadingBreak && blockStart == firstRun, y);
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
        height =
            ui::TextMeasurer::layout(text, font_, width_, 0, ui::LineBreakMode::CharWrap, lineSpacing_).size.height;
    }
    label->setFrame({0, y, width_, height});
    addSubview(label);
    blocks_.push_back({label, firstRun, endRun});
    y += height;
}

std::vector<WNRichTextLabel::CharacterBox> WNRichTextLabel::characterBoxes(const TextBlock& block) const {
    std::vector<CharacterBox> boxes;
    ui::Rect frame = block.label->frame();
    ui::TextLayout layout = block.label->displayedLayout();
    std::u32string all = codePoints(block.label->attributedText() ? block.label->attributedText()->string() : "");
    double top = frame.origin.y;
    size_t cursor = 0;
    for (size_t line = 0; line < layout.lines.size(); ++line) {
        // The line's characters as the label shows them, found in its text.
        std::u32string shown = codePoints(layout.lines[line].text);
        size_t found = all.find(shown, cursor);
        if (found == std::u32string::npos) break;
        double x = frame.origin.x;
        for (size_t i = 0; i < shown.size(); ++i) {
            double advance = ui::TextMeasurer::advance(shown[i], font_.pointSize());
            boxes.push_back({found + i, line, {x, top, advance, layout.lines[line].height}});
            x += advance;
        }
        cursor = found + shown.size();
        top += layout.lines[line].height + lineSpacing_;
    }
    return boxes;
}

size_t WNRichTextLabel::firstCharacterOf(const TextBlock& block, size_t run) const {
    size_t start = 0;
    for (size_t i = block.firstRun; i < run; ++i) start += runs_[i].text.length();
    return start;
}

std::optional<size_t> WNRichTextLabel::tappableRunAt(ui::Point point) const {
    for (const auto& block : blocks_) {
        ui::Rect frame = block.label->frame();
        if (point.y < frame.origin.y || point.y >= frame.origin.y + frame.size.height) continue;
        for (const auto& box : characterBoxes(block)) {
            if (!box.frame.contains(point)) continue;
            // Which run holds that character.
            for (size_t i = block.firstRun; i < block.endRun; ++i) {
                size_t start = firstCharacterOf(block, i);
                if (box.index >= start && box.index < start + runs_[i].text.length())
                    return runs_[i].tapAction ? std::optional<size_t>(i) : std::nullopt;
            }
        }
    }
    return std::nullopt;
}

// One shade per line over the run's words.
void WNRichTextLabel::highlight(size_t run) {
    clearHighlight();
    for (const auto& block : blocks_) {
        if (run < block.firstRun || run >= block.endRun) continue;
        const size_t start = firstCharacterOf(block, run);
        const size_t end = start + runs_[run].text.length();
        std::vector<ui::Rect> lines;
        std::optional<size_t> lastLine;
        for (const auto& box : characterBoxes(block)) {
            if (box.index < start || box.index >= end) continue;
            if (lastLine == box.line)
                lines.back() = lines.back().unionWith(box.frame);
            else
                lines.push_back(box.frame);
            lastLine = box.line;
        }
        for (const auto& rect : lines) {
            auto shade = std::make_shared<ui::View>(rect);
            shade->setBackgroundColor(ui::Color{0, 0, 0, kHighlightAlpha});
            shade->setUserInteractionEnabled(false);
            addSubview(shade);
            highlights_.push_back(shade);
        }
    }
}

void WNRichTextLabel::clearHighlight() {
    for (auto& shade : highlights_) shade->removeFromSuperview();
    highlights_.clear();
}

void WNRichTextLabel::touchesBegan(const ui::TouchList& touches, const ui::Event& event) {
    if (!touches.empty())
        if (auto run = tappableRunAt(touches.front()->locationInView(this))) highlight(*run);
    ui::View::touchesBegan(touches, event);
}

void WNRichTextLabel::touchesEnded(const ui::TouchList& touches, const ui::Event& event) {
    clearHighlight();
    ui::View::touchesEnded(touches, event);
}

void WNRichTextLabel::touchesCancelled(const ui::TouchList& touches, const ui::Event& event) {
    clearHighlight();
    ui::View::touchesCancelled(touches, event);
}

void WNRichTextLabel::tapped(ui::Point point) {
    if (auto run = tappableRunAt(point)) runs_[*run].tapAction();
}
