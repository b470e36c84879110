#include "Classes/Album/WNAlbumTagView.h"

#include <algorithm>
#include <cmath>

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {
constexpr double kTagFontSize = 12;
}  // namespace

WNAlbumTagView::WNAlbumTagView() : ui::ImageView(ui::Image::named("ig_black_bg")) {
    iconView_ = std::make_shared<ui::ImageView>(ui::Image::named("ic_pic"));
    iconView_->setBackgroundColor(ui::Color::clearColor());
    addSubview(iconView_);
    countLabel_ = std::make_shared<ui::Label>();
    countLabel_->setBackgroundColor(ui::Color::clearColor());
    countLabel_->setTextColor(ui::Color::whiteColor());
    countLabel_->setFont(ui::Font::systemFont(kTagFontSize));
    countLabel_->setText("0");
    addSubview(countLabel_);
}

void WNAlbumTagView::setCount(long count) {
    count_ = count;
    countLabel_->setText(std::to_string(count));
    setNeedsLayout();
}

// The icon and the number sit centred as one group on the plate.
void WNAlbumTagView::layoutSubviews() {
    ui::ImageView::layoutSubviews();
    const double textWidth =
        std::ceil(WNUtitiesMethod::sizeForString(countLabel_->text(), ui::Font::systemFont(kTagFontSize),
                                                 {ui::wScale(18), ui::hScale(18)})
                      .width);
    const double inset = ui::hScale(4);
    const double height = std::max(0.0, bounds().size.height - 2 * inset);
    const double iconLeft = ui::wScale(11) - textWidth / 2;
    iconView_->setFrame({iconLeft, inset, ui::wScale(12), height});
    countLabel_->setFrame({iconLeft + ui::wScale(12) + ui::wScale(2), inset, textWidth, height});
}
