#include "Classes/Data/Record/WNStatisticFooterView.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"

WNStatisticFooterView::WNStatisticFooterView() {
    moreButton_ = ui::make<ui::Button>();
    moreButton_->setTitleColor(WNUtitiesMethod::colorWithHexColorString("#666666"));
    moreButton_->addTarget(
        this, [this](ui::Control&) { moreButtonDidClick(); }, ui::ControlEvent::TouchUpInside);
    addSubview(moreButton_);
    setIsOpenState(false);
}

void WNStatisticFooterView::setIsOpenState(bool open) {
    isOpen_ = open;
    moreButton_->setTitle(open ? kCloseTitle : kOpenTitle);
}

void WNStatisticFooterView::moreButtonDidClick() {
    bool open = !isOpen_;
    if (auto delegate = delegate_.lock()) delegate->footerViewMoreButtonClickWithFooterView(*this, open);
}

void WNStatisticFooterView::layoutSubviews() { moreButton_->setFrame(bounds()); }
