#include "Classes/Live/WNLiveActionHeaderFooterView.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"

namespace {

ui::Font titleFont() { return ui::Font::systemFont(12); }
double measuredTitleHeight() { return ui::TextMeasurer::measure("字体", titleFont()).height; }
double measuredImageHeight() { return ui::Image::named(WNLiveActionHeaderFooterView::kPlayImage)->size().height; }
double gapUnderTitle() { return ui::hScale(10); }
double sectionLineLength() { return ui::hScale(25); }

}  // namespace

WNLiveActionHeaderFooterView::WNLiveActionHeaderFooterView(unsigned viewType)
    : viewType_(viewType),
      imageTopMargin_(gapUnderTitle()),
      lineHeight_(sectionLineLength()),
      lineWidth_(ui::wScale(1)),
      imageHeight_(measuredImageHeight()),
      titleHeight_(measuredTitleHeight()) {
    title_ = ui::make<ui::Label>();
    title_->setFont(titleFont());
    title_->setTextColor(WNUtitiesMethod::colorWithHexColorString("#d7d7d7"));
    title_->setTextAlignment(ui::TextAlignment::Center);
    title_->setText(viewType == kStartMarker ? kStartTitle : kEndTitle);
    imageView_ = ui::make<ui::ImageView>(ui::Image::named(kPlayImage));
    lineView_ = ui::make<ui::View>();
    lineView_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#eeeeee"));
    addSubview(title_);
    addSubview(imageView_);
    addSubview(lineView_);
}

WNLiveActionHeaderFooterView::~WNLiveActionHeaderFooterView() = default;

double WNLiveActionHeaderFooterView::heightForHeaderFooter() {
    return measuredTitleHeight() + measuredImageHeight() + sectionLineLength() + gapUnderTitle();
}

void WNLiveActionHeaderFooterView::layoutSubviews() {
    ui::View::layoutSubviews();
    updateConstraints();
}

void WNLiveActionHeaderFooterView::updateConstraints() {
    double centre = bounds().width() / 2;
    double titleWidth = bounds().width();
    double imageWidth = imageView_->image() ? imageView_->image()->size().width : 0;
    auto placeTitle = [&](double y) { title_->setFrame({centre - titleWidth / 2, y, titleWidth, titleHeight_}); };
    auto placeImage = [&](double y) { imageView_->setFrame({centre - imageWidth / 2, y, imageWidth, imageHeight_}); };
    auto placeLine = [&](double y) { lineView_->setFrame({centre - lineWidth_ / 2, y, lineWidth_, lineHeight_}); };
    if (viewType_ == kStartMarker) {
        placeTitle(0);
        placeImage(titleHeight_ + imageTopMargin_);
        placeLine(titleHeight_ + imageTopMargin_ + imageHeight_);
    } else if (viewType_ == kEndMarker) {
        placeLine(0);
        placeImage(lineHeight_);
        placeTitle(lineHeight_ + imageHeight_ + imageTopMargin_);
    }
    ui::View::updateConstraints();
}
