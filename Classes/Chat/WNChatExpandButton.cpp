#include "Classes/Chat/WNChatExpandButton.h"

WNChatExpandButton::WNChatExpandButton(const ui::Rect& frame) : ui::Button(frame) {
    imageView()->setContentMode(ui::ContentMode::Center);
    titleLabel()->setTextAlignment(ui::TextAlignment::Center);
    titleLabel()->setFont(ui::Font::systemFont(10));
    setBackgroundColor(ui::Color::whiteColor());
    layer().setShadowColor(ui::Color::blackColor());
    layer().setShadowOpacity(0.4);
    layer().setShadowOffset({0.5, 0});
}

ui::Rect WNChatExpandButton::titleRectForContentRect(const ui::Rect& content) const {
    return {content.origin.x, 10, content.size.width, content.size.height / 2 - 10};
}

ui::Rect WNChatExpandButton::imageRectForContentRect(const ui::Rect& content) const {
    const ui::Size size = content.size;
    return {(size.width - kArrowWidth) / 2, size.height / 2 + 5, kArrowWidth, kArrowHeight};
}

// The button's own side-by-side placement is replaced whole.
void WNChatExpandButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    const ui::Rect content = ui::insetRect(bounds(), contentEdgeInsets());
    titleLabel()->setFrame(titleRectForContentRect(content));
    imageView()->setFrame(imageRectForContentRect(content));
}
