#include "Classes/Mine/Collection/WNGatherEmptyCollectView.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

WNGatherEmptyCollectView::WNGatherEmptyCollectView(const ui::Rect& frame) : ui::View(frame) {
    double width = frame.size.width;
    emptyImage = std::make_shared<ui::ImageView>(ui::Image::named("image_null-state"));
    double imageWidth = ui::wScale(116), imageHeight = ui::hScale(67);
    emptyImage->setFrame({(width - imageWidth) / 2, ui::hScale(251), imageWidth, imageHeight});
    addSubview(emptyImage);

    emptyLabel = std::make_shared<ui::Label>();
    emptyLabel->setText("把喜欢的内容收藏起来吧");
    emptyLabel->setTextAlignment(ui::TextAlignment::Center);
    emptyLabel->setFont(ui::Font::systemFont(15));
    emptyLabel->setTextColor(hexColor("#e2e2e2"));
    emptyLabel->setFrame({0, emptyImage->frame().maxY() + ui::hScale(15), width, ui::hScale(15)});
    addSubview(emptyLabel);
}
