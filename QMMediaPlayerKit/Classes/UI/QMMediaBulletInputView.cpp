#include "QMMediaPlayerKit/Classes/UI/QMMediaBulletInputView.h"

#include <algorithm>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Utf8.h"

namespace {

ui::Color html(const std::string& mark, double alpha = 1.0) {
    return QMMediaPlayerUtilities::colorWithHTMLColorMark(mark, alpha);
}

size_t unitsOf(char32_t codePoint) { return codePoint > 0xFFFF ? 2 : 1; }

}  // namespace

QMMediaBulletInputView::QMMediaBulletInputView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(html("#000000", 0.6));

    cancelButton_ = std::make_shared<ui::Button>();
    cancelButton_->setImage(ui::Image::named("bullet_cancel_ic_"));
    cancelButton_->setImage(ui::Image::named("bullet_cancel_ic_click"), ui::ControlState::Selected);
    cancelButton_->setImage(ui::Image::named("bullet_cancel_ic_click"), ui::ControlState::Highlighted);

    textField_ = std::make_shared<ui::TextField>();
    textField_->setTextColor(html("#999999"));
    textField_->setFont(ui::Font::systemFont(15));
    textField_->setReturnKeyType(ui::ReturnKeyType::Send);
    textField_->setPlaceholder("我的弹幕");
    textField_->setDelegate(this);
    textField_->addTarget(
        this, [this](ui::Control&) { textFieldDidChange(); }, ui::ControlEvent::EditingChanged);

    backgroundView_ = std::make_shared<ui::View>();
    backgroundView_->setBackgroundColor(html("#ffffff", 0.2));

    sendButton_ = std::make_shared<ui::Button>();
    sendButton_->setTitle("发送");
    sendButton_->setTitleColor(html("#999999"));

    addSubview(cancelButton_);
    addSubview(textField_);
    addSubview(backgroundView_);
    addSubview(sendButton_);
}

void QMMediaBulletInputView::layoutSubviews() {
    ui::View::layoutSubviews();
    const ui::Rect bounds = this->bounds();
    const double midY = bounds.size.height / 2;
    cancelButton_->setFrame({{24, midY - 11}, {22, 22}});
    const double sendX = bounds.size.width - 10 - 66;
    sendButton_->setFrame({{sendX, midY - 16.5}, {66, 33}});
    const double backingX = 24 + 22 + 24;
    const double fieldX = 24 + 22 + 32;
    const double backingWidth = std::max(0.0, sendX - 10 - backingX);
    backgroundView_->setFrame({{backingX, midY - 16.5}, {backingWidth, 33}});
    textField_->setFrame({{fieldX, midY - 16.5}, {backingWidth, 33}});
}

size_t QMMediaBulletInputView::utf16Length(std::string_view text) {
    size_t units = 0;
    for (size_t pos = 0; pos < text.size();) units += unitsOf(ui::utf8::next(text, pos));
    return units;
}

std::string QMMediaBulletInputView::prefixWithin(std::string_view text, size_t maxUnits) {
    size_t units = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t next = pos;
        const size_t width = unitsOf(ui::utf8::next(text, next));
        if (units + width > maxUnits) break;
        units += width;
        pos = next;
    }
    return std::string(text.substr(0, pos));
}

bool QMMediaBulletInputView::textFieldShouldChangeCharacters(ui::TextField& field, ui::TextRange range,
                                                             const std::string& replacement) {
    // Input-method text is still being composed; the cut happens once it is committed.
    if (field.markedTextRange()) return true;
    const std::string& text = field.text();
    if (utf16Length(text) > kMaxLength) return false;
    // The field's range counts characters; the limit counts UTF-16 units.
    const std::string before = ui::utf8::substring(text, 0, range.end());
    const size_t end = utf16Length(before);
    if (end == kMaxLength && !replacement.empty()) return false;
    return end <= kMaxLength;
}

void QMMediaBulletInputView::textFieldDidChange() {
    const std::string& text = textField_->text();
    if (textField_->markedTextRange() || utf16Length(text) <= kMaxLength) return;
    textField_->setText(prefixWithin(text, kMaxLength));
}

bool QMMediaBulletInputView::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    if (auto delegate = delegate_.lock()) delegate->bulletInputViewDidReturnMessage(*this, field.text());
    field.setText("");
    return true;
}
