#include "Classes/Share/WNShareItem.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

WNShareItem::WNShareItem(const ui::Rect& frame) : ui::View(frame) {
    shareItem = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    titleLabel = std::make_shared<ui::Label>();
    titleLabel->setTextColor(WNUtitiesMethod::colorWithHexColorString("#333333"));
    titleLabel->setTextAlignment(ui::TextAlignment::Center);
    titleLabel->setFont(ui::Font::systemFont(14));
    addSubview(shareItem);
    addSubview(titleLabel);
    layoutSubviews();
}

void WNShareItem::updateImage(const std::string& imageName, const std::string& title) {
    titleLabel->setText(title);
    shareItem->setImage(ui::Image::named(imageName));
}

void WNShareItem::layoutSubviews() {
    double side = ui::Screen::main().bounds().size.width * 59 / 1024;
    double width = bounds().size.width;
    shareItem->setFrame({(width - side) / 2, 0, side, side});
    titleLabel->setFrame({0, side + 17, width, 16});
}
