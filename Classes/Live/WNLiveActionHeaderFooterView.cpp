#include "Classes/Live/WNLiveActionHeaderFooterView.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"

namespace {

constexpr const char* kPlayImage = "image_action_play";

double sectionLineLength() { return ui::hScale(25); }
double bottomMargin() { return ui::hScale(10); }
ui::Font titleFont() { return ui::Font::systemFont(12); }

}  // namespace

WNLiveActionHeaderFooterView::WNLiveActionHeaderFooterView(int viewType) {
    line_ = ui::make<ui::View>();
    line_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#eeeeee"));
    playImageView_ = ui::make<ui::ImageView>(ui::Image::named(kPlayImage));
    titleLabel_ = ui::make<ui::Label>();
    titleLabel_->setFont(titleFont());
    titleLabel_->setTextColor(WNUtitiesMethod::colorWithHexColorString("#a2a6b2"));
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setText(viewType == 0 ? kStartTitle : kEndTitle);
    addSubview(line_);
    addSubview(playImageView_);
    addSubview(titleLabel_);
}

WNLiveActionHeaderFooterView::~WNLiveActionHeaderFooterView() = default;

double WNLiveActionHeaderFooterView::heightForHeaderFooter() {
    return ui::TextMeasurer::measure("字体", titleFont()).height + ui::Image::named(kPlayImage)->size().height +
           sectionLineLength() + bottomMargin();
}

void WNLiveActionHeaderFooterView::layoutSubviews() {
    ui::View::layoutSubviews();
    double centre = bounds().size.width / 2;
    double thickness = ui::wScale(1);
    line_->setFrame({centre - thickness / 2, 0, thickness, sectionLineLength()});
    ui::Size mark = playImageView_->image()->size();
    playImageView_->setFrame({centre - mark.width / 2, sectionLineLength(), mark.width, mark.height});
    titleLabel_->sizeToFit();
    ui::Size title = titleLabel_->frame().size;
    titleLabel_->setFrame({centre - title.width / 2, sectionLineLength() + mark.height, title.width, title.height});
}
