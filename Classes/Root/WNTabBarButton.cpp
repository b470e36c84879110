#include "Classes/Root/WNTabBarButton.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Screen.h"

WNTabBarButton::WNTabBarButton() { addLeftLine(); }

WNTabBarButton::WNTabBarButton(const ui::Rect& frame) : ui::Button(frame) { addLeftLine(); }

void WNTabBarButton::addLeftLine() {
    auto line = std::make_shared<ui::View>();
    line->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#00cfd1"));
    line->setHidden(true);
    addSubview(line);
    leftLine_ = line;
}

void WNTabBarButton::setSelected(bool selected) {
    ui::Button::setSelected(selected);
    if (auto line = leftLine()) {
        line->setHidden(!selected);
        bringSubviewToFront(line.get());
    }
}

void WNTabBarButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    const ui::Size size = bounds().size;
    // The selection line is pinned to the top, left and bottom edges.
    if (auto line = leftLine()) line->setFrame({0, 0, ui::wScale(3), size.height});
    auto image = currentImage();
    double imageHeight = image ? image->size().height : 0;
    double titleHeight = titleLabel()->font().lineHeight();
    double spacing = ui::hScale(8);
    const auto& icon = imageView();
    double imageViewHeight = icon->bounds().size.height;
    icon->setCenter({size.width / 2, (size.height - (imageHeight + spacing + titleHeight)) / 2 + imageViewHeight / 2});
    ui::Rect imageFrame = icon->frame();
    titleLabel()->setTextAlignment(ui::TextAlignment::Center);
    titleLabel()->setFrame(
        {0, imageFrame.origin.y + imageFrame.size.height + spacing, size.width, titleLabel()->bounds().size.height});
}
