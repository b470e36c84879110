#include "Classes/Helpers/Paste/PXTextView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Utf8.h"

namespace {
// Width of the platform's own caret, points.
constexpr double kBaseCaretWidth = 2;
// Caret size in design points.
constexpr double kCaretWidth = 1;
constexpr double kCaretHeight = 14;
}  // namespace

PXTextView::PXTextView(const ui::Rect& frame) : ui::TextView(frame) {
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, ui::kUITextViewTextDidChangeNotification, this,
        [this](const foundation::Notification&) { contentChanged(); });
}

PXTextView::~PXTextView() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }

void PXTextView::contentChanged() { setShowPlaceholder(text().empty()); }

void PXTextView::setPlaceholder(std::optional<std::string> placeholder) {
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

void PXTextView::setShowPlaceholder(bool show) {
    if (show != showPlaceholder_) setNeedsDisplay();
    showPlaceholder_ = show;
}

void PXTextView::drawRect(const ui::Rect& rect) {
    ui::TextView::drawRect(rect);
    drawnPlaceholder_.reset();
    if (showPlaceholder_ && placeholder_) drawnPlaceholder_ = placeholder_;
}

// The platform caret stands at the position on the first line, one line
// high; this one is narrower and shorter, moved down to the line's bottom.
ui::Rect PXTextView::caretRectForPosition(size_t position) const {
    std::string before = ui::utf8::substring(text(), 0, position);
    size_t lineStart = before.rfind('\n');
    size_t lines = 0;
    for (char c : before) lines += c == '\n';
    std::string lineText = lineStart == std::string::npos ? before : before.substr(lineStart + 1);
    double x = textContainerInset().left + kLineFragmentPadding +
               (lineText.empty() ? 0 : ui::TextMeasurer::measure(lineText, font()).width);
    double lineHeight = font().lineHeight();
    ui::Rect base{{x, textContainerInset().top + lines * lineHeight}, {kBaseCaretWidth, lineHeight}};
    double height = ui::hScale(kCaretHeight);
    return {{base.origin.x, base.origin.y + lineHeight - height}, {ui::wScale(kCaretWidth), height}};
}
