#include "Classes/Live/WNHallFailedView.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

WNHallFailedView::WNHallFailedView() {
    setBackgroundColor(ui::Color::rgb(250, 250, 250));
    failedImage_ = ui::make<ui::ImageView>(ui::Image::named("image_podium"));
    failedLabel_ = ui::make<ui::Label>();
    failedLabel_->setText(kText);
    failedLabel_->setTextColor(WNUtitiesMethod::colorWithHexColorString("#c9c9c9"));
    failedLabel_->setFont(ui::Font::systemFont(15));
    failedLabel_->setNumberOfLines(0);
    addSubview(failedImage_);
    addSubview(failedLabel_);
}

void WNHallFailedView::layoutSubviews() {
    ui::View::layoutSubviews();
    double width = bounds().size.width;
    double imageWidth = ui::wScale(136), imageHeight = ui::hScale(75);
    failedImage_->setFrame({(width - imageWidth) / 2, ui::hScale(139), imageWidth, imageHeight});
    double labelWidth = ui::wScale(120);
    failedLabel_->setFrame(
        {(width - labelWidth) / 2, ui::hScale(139) + imageHeight + ui::hScale(15), labelWidth, ui::hScale(42)});
}
