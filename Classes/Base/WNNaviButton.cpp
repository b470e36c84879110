#include "Classes/Base/WNNaviButton.h"

#include "platform/ui/Screen.h"

std::shared_ptr<WNNaviButton> WNNaviButton::buttonWithType(ui::ButtonType type, bool disableHighlight) {
    auto button = std::make_shared<WNNaviButton>(type);
    button->disable = disableHighlight;
    return button;
}

void WNNaviButton::setHighlighted(bool highlighted) {
    if (disable) return;
    ui::Button::setHighlighted(highlighted);
}

void WNNaviButton::drawRect(const ui::Rect& rect) {
    ui::Button::drawRect(rect);
    if (currentTitle().empty()) return;
    setTitleColor(ui::Color::hex(kTitleColor), ui::ControlState::Normal);
    titleLabel()->setFont(ui::Font::systemFont(kTitleFontSize));
}

void WNNaviButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    if (currentTitle().empty()) return;
    ui::Rect image = imageView()->frame();
    imageView()->setOrigin({0, image.origin.y});
    titleLabel()->setOrigin({image.size.width + ui::wScale(10), titleLabel()->frame().origin.y});
}
