#include "Classes/Data/Record/WNStatisticFooterView.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

WNStatisticFooterView::WNStatisticFooterView() {
    topView_ = ui::make<ui::View>();
    topView_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#e0e0e0"));
    moreButton_ = ui::make<ui::Button>(ui::ButtonType::Custom);
    moreButton_->setAdjustsImageWhenHighlighted(false);
    moreButton_->titleLabel()->setFont(ui::Font::systemFont(12));
    moreButton_->setTitleEdgeInsets({0, 3, 0, 0});
    ui::Color title = WNUtitiesMethod::colorWithHexColorString("#00dadd");
    moreButton_->setTitle(kOpenTitle, ui::ControlState::Normal);
    moreButton_->setTitleColor(title, ui::ControlState::Normal);
    moreButton_->setImage(ui::Image::named("open_arr_normal_ic"), ui::ControlState::Normal);
    moreButton_->setTitleColor(WNUtitiesMethod::colorWithHexColorString("#00cfd1"), ui::ControlState::Highlighted);
    moreButton_->setImage(ui::Image::named("open_arr_press_ic"), ui::ControlState::Highlighted);
    moreButton_->setTitle(kCloseTitle, ui::ControlState::Selected);
    moreButton_->setTitleColor(title, ui::ControlState::Selected);
    moreButton_->setImage(ui::Image::named("stop_arr_normal_ic"), ui::ControlState::Selected);
    moreButton_->addTarget(
        this, [this](ui::Control&) { moreButtonDidClick(); }, ui::ControlEvent::TouchUpInside);
    addSubview(topView_);
    addSubview(moreButton_);
}

bool WNStatisticFooterView::isOpenState() const { return moreButton_->isSelected(); }

void WNStatisticFooterView::setIsOpenState(bool open) {
    moreButton_->setSelected(open);
    moreButton_->setImage(ui::Image::named(open ? "stop_arr_press_ic" : "open_arr_normal_ic"),
                          ui::ControlState::Normal);
    moreButton_->setTitle(open ? kCloseTitle : kOpenTitle, ui::ControlState::Normal);
}

void WNStatisticFooterView::moreButtonDidClick() {
    setIsOpenState(!moreButton_->isSelected());
    if (auto delegate = delegate_.lock()) delegate->footerViewMoreButtonClickWithFooterView(*this, isOpenState());
}

void WNStatisticFooterView::layoutSubviews() {
    double inset = ui::wScale(35);
    double rule = ui::hScale(0.5);
    topView_->setFrame({inset, 0, std::max(0.0, bounds().width() - 2 * inset), rule});
    double width = ui::wScale(150);
    moreButton_->setFrame({(bounds().width() - width) / 2, rule + ui::hScale(15), width, ui::hScale(18)});
}
