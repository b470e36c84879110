#include "platform/ui/TextView.h"

#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/DumpText.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {

void postTextNotification(const char* name, const void* sender) {
    foundation::NotificationCenter::defaultCenter().post(name, sender);
}

}  // namespace

TextView::TextView() = default;

TextView::TextView(const Rect& frame) : View(frame) {}

void TextView::setText(const std::string& text) {
    buffer_.setText(text);
    setNeedsDisplay();
}

void TextView::setFont(const Font& font) {
    font_ = font;
    setNeedsDisplay();
}

void TextView::setEditable(bool on) {
    editable_ = on;
    if (!on && editing_) resignFirstResponder();
}

void TextView::setSelectedRange(TextRange range) {
    buffer_.select(range);
    if (delegate_) delegate_->textViewDidChangeSelection(*this);
}

Size TextView::sizeThatFits(Size size) const {
    double width = size.width > 0 ? size.width : bounds().size.width;
    double textWidth = std::max(width - inset_.left - inset_.right - 2 * kLineFragmentPadding, 0.0);
    Size text = TextMeasurer::measure(buffer_.text().empty() ? " " : buffer_.text(), font_,
                                      {textWidth, TextMeasurer::kUnlimited}, 0, lineSpacing_);
    return {width, std::ceil(text.height + inset_.top + inset_.bottom)};
}

Size TextView::contentSize() const { return sizeThatFits({bounds().size.width, 0}); }

bool TextView::change(TextRange range, const std::string& replacement) {
    if (!editing_) return false;
    if (delegate_ && !delegate_->textViewShouldChangeText(*this, range, replacement)) return false;
    buffer_.replace(range, replacement);
    textChanged();
    return true;
}

void TextView::textChanged() {
    setNeedsDisplay();
    if (delegate_) delegate_->textViewDidChange(*this);
    postTextNotification(kUITextViewTextDidChangeNotification, this);
}

bool TextView::insertText(const std::string& text) { return change(buffer_.replacementRange(), text); }

bool TextView::deleteBackward() {
    auto range = buffer_.deletionRange();
    return range && change(*range, "");
}

void TextView::setMarkedText(const std::string& text, TextRange selectedWithin) {
    if (!editing_) return;
    buffer_.setMarkedText(text, selectedWithin);
    textChanged();
}

bool TextView::becomeFirstResponder() {
    if (editing_) return true;
    if (!canBecomeFirstResponder()) return false;
    if (delegate_ && !delegate_->textViewShouldBeginEditing(*this)) return false;
    if (!View::becomeFirstResponder()) return false;
    editing_ = true;
    Keyboard::shared().show();
    if (delegate_) delegate_->textViewDidBeginEditing(*this);
    postTextNotification(kUITextViewTextDidBeginEditingNotification, this);
    return true;
}

bool TextView::resignFirstResponder() {
    if (!editing_) return View::resignFirstResponder();
    if (delegate_ && !delegate_->textViewShouldEndEditing(*this)) return false;
    buffer_.unmarkText();
    View::resignFirstResponder();
    editing_ = false;
    if (!View::firstResponder()) Keyboard::shared().hide();
    if (delegate_) delegate_->textViewDidEndEditing(*this);
    postTextNotification(kUITextViewTextDidEndEditingNotification, this);
    return true;
}

void TextView::touchesEnded(const TouchList& touches, const Event&) {
    if (!touches.empty() && bounds().contains(touches.front()->locationInView(this))) becomeFirstResponder();
}

void TextView::describe(std::vector<std::string>& words) const {
    View::describe(words);
    words.push_back("text=" + dumpQuote(buffer_.text()));
    if (editing_) words.push_back("editing");
    if (!editable_) words.push_back("readonly");
}

void TextView::drawContent(GraphicsContext& context) const {
    const Rect& b = bounds();
    double left = b.minX() + inset_.left + kLineFragmentPadding;
    double width = std::max(b.size.width - inset_.left - inset_.right - 2 * kLineFragmentPadding, 0.0);
    TextLayout layout = TextMeasurer::layout(buffer_.text(), font_, width, 0, LineBreakMode::WordWrap, lineSpacing_);
    context.drawText(layout, font_, textColor_, {left, b.minY() + inset_.top, width, layout.size.height}, alignment_);
}

}  // namespace ui
