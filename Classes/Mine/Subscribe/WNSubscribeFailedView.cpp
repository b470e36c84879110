#include "Classes/Mine/Subscribe/WNSubscribeFailedView.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

WNSubscribeFailedView::WNSubscribeFailedView(const ui::Rect& frame) : ui::View(frame) {
    double width = frame.size.width;
    imageView = std::make_shared<ui::ImageView>(ui::Rect{(width - 112) / 2, 85, 112, 97});
    imageView->setImage(ui::Image::named("live_subscribe_nochoose"));
    addSubview(imageView);
    titleLabel = std::make_shared<ui::Label>(ui::Rect{0, 85 + 97 + 20, width, 60});
    titleLabel->setTextAlignment(ui::TextAlignment::Center);
    titleLabel->setTextColor(WNUtitiesMethod::colorWithHexColorString("#999999"));
    titleLabel->setFont(ui::Font::systemFont(15));
    titleLabel->setNumberOfLines(0);
    titleLabel->setText(kText);
    addSubview(titleLabel);
    setHidden(true);
}
