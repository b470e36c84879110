#include "Classes/Live/WNLiveDetailNullView.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

WNLiveDetailNullView::WNLiveDetailNullView() {
    setBackgroundColor(ui::Color::whiteColor());
    logo_ = ui::make<ui::ImageView>(ui::Image::named("image_logo"));
    addSubview(logo_);
    tip_ = ui::make<ui::Label>();
    tip_->setText(kTipText);
    tip_->setFont(ui::Font::systemFont(15));
    tip_->setTextColor(WNUtitiesMethod::colorWithHexColorString("#d1d1d1"));
    tip_->setTextAlignment(ui::TextAlignment::Left);
    tip_->sizeToFit();
    addSubview(tip_);
}

WNLiveDetailNullView::~WNLiveDetailNullView() = default;

void WNLiveDetailNullView::setIsWhiteboard(bool whiteboard) {
    isWhiteboard_ = whiteboard;
    setNeedsUpdateConstraints();
}

void WNLiveDetailNullView::updateConstraints() {
    if (isWhiteboard_) {
        logo_->setHidden(true);
        tip_->setHidden(true);
    }
    logo_->remakeConstraints([](ui::ConstraintMaker& make) {
        make.centerX().equalTo(0);
        make.top().equalTo(ui::hScale(177));
    });
    auto logo = logo_;
    tip_->remakeConstraints([&logo](ui::ConstraintMaker& make) {
        make.left().equalTo(ui::leftOf(logo));
        make.top().equalTo(ui::bottomOf(logo)).offset(ui::hScale(15));
    });
    ui::View::updateConstraints();
}
