#include "Classes/Live/WNActionTopTitleView.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"

WNActionTopTitleView::WNActionTopTitleView() {
    titleLabel_ = ui::make<ui::Label>();
    titleLabel_->setFont(ui::Font::systemFont(14));
    titleLabel_->setTextColor(WNUtitiesMethod::colorWithHexColorString("#666666"));
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    leftLine_ = ui::make<ui::View>();
    rightLine_ = ui::make<ui::View>();
    for (const auto& line : {leftLine_, rightLine_})
        line->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#e0e0e0"));
    addSubview(titleLabel_);
    addSubview(leftLine_);
    addSubview(rightLine_);
}

void WNActionTopTitleView::setTitleText(const std::string& text) {
    titleText_ = text;
    titleLabel_->setText(text);
    setNeedsLayout();
    layoutIfNeeded();
}

void WNActionTopTitleView::layoutSubviews() {
    ui::Size title = ui::TextMeasurer::measure(titleText_, titleLabel_->font());
    double width = bounds().width();
    double middle = bounds().height() / 2;
    double titleLeft = (width - title.width) / 2;
    titleLabel_->setFrame({titleLeft, middle - title.height / 2, title.width, title.height});
    double gap = ui::wScale(18);
    double rule = ui::hScale(0.5);
    leftLine_->setFrame({0, middle - rule / 2, std::max(0.0, titleLeft - gap), rule});
    double rightStart = titleLeft + title.width + gap;
    rightLine_->setFrame({rightStart, middle - rule / 2, std::max(0.0, width - rightStart), rule});
}
