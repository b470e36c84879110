#include "Classes/Data/Record/WNFootballCensusHeaderView.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

WNFootballCensusHeaderView::WNFootballCensusHeaderView() {
    titleLabel_ = ui::make<ui::Label>();
    titleLabel_->setFont(ui::Font::systemFont(14));
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    line_ = ui::make<ui::View>();
    line_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#e0e0e0"));
    line_->setHidden(true);
    addSubview(titleLabel_);
    addSubview(line_);
}

void WNFootballCensusHeaderView::setContentString(const std::string& title) { titleLabel_->setText(title); }

void WNFootballCensusHeaderView::showLine() { line_->setHidden(false); }

void WNFootballCensusHeaderView::layoutSubviews() {
    ui::Rect all = bounds();
    titleLabel_->setFrame(all);
    line_->setFrame({0, all.height() - 0.5, all.width(), 0.5});
}
