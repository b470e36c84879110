#include "platform/ui/TextField.h"

#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/DumpText.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Utf8.h"

namespace ui {

namespace {

void postFieldNotification(const char* name, const void* sender) {
    foundation::NotificationCenter::defaultCenter().post(name, sender);
}

bool shows(TextFieldViewMode mode, bool editing) {
    return mode == TextFieldViewMode::Always || (mode == TextFieldViewMode::WhileEditing && editing) ||
           (mode == TextFieldViewMode::UnlessEditing && !editing);
}

}  // namespace

TextField::TextField() = default;

TextField::TextField(const Rect& frame) : Control(frame) {}

void TextField::setText(const std::string& text) {
    buffer_.setText(text);
    setNeedsDisplay();
}

void TextField::replaceSideView(std::shared_ptr<View>& slot, std::shared_ptr<View> view) {
    if (slot) slot->removeFromSuperview();
    slot = std::move(view);
    if (slot) addSubview(slot);
    setNeedsLayout();
}

void TextField::setLeftView(std::shared_ptr<View> view, TextFieldViewMode mode) {
    leftViewMode_ = mode;
    replaceSideView(leftView_, std::move(view));
}

void TextField::setRightView(std::shared_ptr<View> view, TextFieldViewMode mode) {
    rightViewMode_ = mode;
    replaceSideView(rightView_, std::move(view));
}

bool TextField::change(TextRange range, const std::string& replacement) {
    if (!editing_) return false;
    if (delegate_ && !delegate_->textFieldShouldChangeCharacters(*this, range, replacement)) return false;
    buffer_.replace(range, replacement);
    textChanged();
    return true;
}

void TextField::textChanged() {
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    postFieldNotification(kUITextFieldTextDidChangeNotification, this);
}

bool TextField::insertText(const std::string& text) { return change(buffer_.replacementRange(), text); }

bool TextField::deleteBackward() {
    auto range = buffer_.deletionRange();
    return range && change(*range, "");
}

void TextField::setMarkedText(const std::string& text, TextRange selectedWithin) {
    if (!editing_) return;
    buffer_.setMarkedText(text, selectedWithin);
    textChanged();
}

void TextField::unmarkText() { buffer_.unmarkText(); }

void TextField::pressReturn() {
    if (!editing_ || !isReturnKeyEnabled()) return;
    buffer_.unmarkText();
    if (delegate_ && !delegate_->textFieldShouldReturn(*this)) return;
    sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
}

bool TextField::clear() {
    if (delegate_ && !delegate_->textFieldShouldClear(*this)) return false;
    buffer_.setText("");
    textChanged();
    return true;
}

bool TextField::canBecomeFirstResponder() const { return isEnabled(); }

bool TextField::becomeFirstResponder() {
    if (editing_) return true;
    if (!canBecomeFirstResponder()) return false;
    if (delegate_ && !delegate_->textFieldShouldBeginEditing(*this)) return false;
    if (!View::becomeFirstResponder()) return false;
    editing_ = true;
    Keyboard::shared().show();
    if (delegate_) delegate_->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
    postFieldNotification(kUITextFieldTextDidBeginEditingNotification, this);
    return true;
}

bool TextField::resignFirstResponder() {
    if (!editing_) return View::resignFirstResponder();
    if (delegate_ && !delegate_->textFieldShouldEndEditing(*this)) return false;
    buffer_.unmarkText();
    View::resignFirstResponder();
    editing_ = false;
    // Another input taking over keeps the keyboard up.
    if (!View::firstResponder()) Keyboard::shared().hide();
    if (delegate_) delegate_->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidEnd);
    postFieldNotification(kUITextFieldTextDidEndEditingNotification, this);
    return true;
}

void TextField::endTracking(const Touch& touch) {
    if (isInsideTrackingArea(touch.locationInView(this))) becomeFirstResponder();
}

Size TextField::sizeThatFits(Size) const {
    const std::string& shown = text().empty() ? placeholder_ : text();
    return {std::ceil(TextMeasurer::width(shown, font_)), std::ceil(font_.lineHeight())};
}

void TextField::layoutSubviews() {
    Control::layoutSubviews();
    const Rect& b = bounds();
    if (leftView_) {
        Size s = leftView_->frame().size;
        leftView_->setFrame({b.minX(), b.midY() - s.height / 2, s.width, s.height});
        leftView_->setHidden(!shows(leftViewMode_, editing_));
    }
    if (rightView_) {
        Size s = rightView_->frame().size;
        rightView_->setFrame({b.maxX() - s.width, b.midY() - s.height / 2, s.width, s.height});
        rightView_->setHidden(!shows(rightViewMode_, editing_));
    }
}

void TextField::drawContent(GraphicsContext& context) const {
    const Rect& b = bounds();
    if (borderStyle_ == TextBorderStyle::RoundedRect) {
        context.fillRoundedRect(b, 5, Color::whiteColor());
        context.strokeRoundedRect(b, 5, 1, Color::rgb(0xcc, 0xcc, 0xcc));
    } else if (borderStyle_ == TextBorderStyle::Line || borderStyle_ == TextBorderStyle::Bezel) {
        context.strokeRoundedRect(b, 0, 1, Color::darkGrayColor());
    }
    // Between the side views, the one line centred vertically.
    double left = leftView_ && !leftView_->isHidden() ? leftView_->frame().maxX() : b.minX();
    double right = rightView_ && !rightView_->isHidden() ? rightView_->frame().minX() : b.maxX();
    if (borderStyle_ != TextBorderStyle::None) left += 7, right -= 7;
    bool showsPlaceholder = text().empty();
    std::string shown = showsPlaceholder ? placeholder_
                        : secure_        ? std::string(utf8::characterCount(text()), '*')
                                         : text();
    TextLayout layout = TextMeasurer::layout(shown, font_, TextMeasurer::kUnlimited, 1);
    Rect area{left, b.midY() - layout.size.height / 2, std::max(right - left, 0.0), layout.size.height};
    Color color = showsPlaceholder ? Color::withWhite(0.7) : textColor_;
    context.save();
    context.clipToRoundedRect(area, 0);
    context.drawText(layout, font_, color, area, alignment_);
    context.restore();
}

void TextField::describe(std::vector<std::string>& words) const {
    Control::describe(words);
    std::string shown = secure_ ? std::string(utf8::characterCount(text()), '*') : text();
    words.push_back("text=" + dumpQuote(shown));
    if (text().empty() && !placeholder_.empty()) words.push_back("placeholder=" + dumpQuote(placeholder_));
    if (editing_) words.push_back("editing");
}

}  // namespace ui
