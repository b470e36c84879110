#include "Classes/Data/Record/WNFootballCensusHeaderView.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

WNFootballCensusHeaderView::WNFootballCensusHeaderView() {
    ui::Color hairline = WNUtitiesMethod::colorWithHexColorString("#e0e0e0");
    topLine_ = ui::make<ui::View>();
    topLine_->setBackgroundColor(hairline);
    topLine_->setHidden(true);
    leftLine_ = ui::make<ui::View>();
    leftLine_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#00cfd1"));
    contentLabel_ = ui::make<ui::Label>();
    contentLabel_->setFont(ui::Font::systemFont(15));
    contentLabel_->setTextColor(ui::Color::blackColor());
    contentLabel_->setTextAlignment(ui::TextAlignment::Natural);
    bottomLine_ = ui::make<ui::View>();
    bottomLine_->setBackgroundColor(hairline);
    bottomLine_->setHidden(true);
    addSubview(topLine_);
    addSubview(leftLine_);
    addSubview(contentLabel_);
    addSubview(bottomLine_);
}

void WNFootballCensusHeaderView::setContentString(const std::string& title) {
    contentString_ = title;
    contentLabel_->setText(title);
}

void WNFootballCensusHeaderView::showLine() {
    topLine_->setHidden(false);
    bottomLine_->setHidden(false);
}

void WNFootballCensusHeaderView::layoutSubviews() {
    double inset = ui::wScale(35);
    double rule = ui::hScale(0.5);
    double width = std::max(0.0, bounds().width() - 2 * inset);
    topLine_->setFrame({inset, 0, width, rule});
    double barTop = rule + ui::hScale(16), barHeight = ui::hScale(18);
    leftLine_->setFrame({inset, barTop, ui::wScale(2), barHeight});
    contentLabel_->setFrame({inset + ui::wScale(2) + ui::wScale(8), barTop, ui::wScale(200), barHeight});
    bottomLine_->setFrame({inset, barTop + barHeight + ui::hScale(16), width, rule});
}
