#include "Classes/Data/Record/WNFormHeaderView.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

std::shared_ptr<ui::View> makeHairline() {
    auto line = ui::make<ui::View>();
    line->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#e0e0e0"));
    return line;
}

}  // namespace

WNFormHeaderView::WNFormHeaderView() {
    topLine_ = makeHairline();
    bottomLine_ = makeHairline();
    addSubview(topLine_);
    addSubview(bottomLine_);
}

void WNFormHeaderView::setTitleArray(std::vector<std::string> titles) {
    titleArray_ = std::move(titles);
    creatSubviewsWithArray(titleArray_);
}

void WNFormHeaderView::creatSubviewsWithArray(const std::vector<std::string>& titles) {
    for (const auto& label : titleLabelArray_) label->removeFromSuperview();
    titleLabelArray_.clear();
    ui::Color dark = WNUtitiesMethod::colorWithHexColorString("#333333");
    for (const auto& title : titles) {
        auto label = ui::make<ui::Label>();
        label->setFont(ui::Font::systemFont(12));
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setTextColor(dark);
        label->setNumberOfLines(1);
        label->setLineBreakMode(ui::LineBreakMode::TruncateTail);
        if (title == kScoreTitle) {
            ui::TextAttributes darkPart, greyPart;
            darkPart.font = greyPart.font = ui::Font::systemFont(12);
            darkPart.color = dark;
            greyPart.color = WNUtitiesMethod::colorWithHexColorString("#999999");
            ui::AttributedString text("比分", darkPart);
            text.append("(半场)", greyPart);
            label->setAttributedText(text);
        } else {
            label->setText(title);
        }
        addSubview(label);
        titleLabelArray_.push_back(label);
    }
    setNeedsLayout();
}

void WNFormHeaderView::layoutSubviews() {
    double rule = ui::hScale(0.5);
    double width = bounds().width();
    topLine_->setFrame({0, 0, width, rule});
    bottomLine_->setFrame({0, bounds().height() - rule, width, rule});
    if (titleLabelArray_.empty()) return;
    double column = width / static_cast<double>(titleLabelArray_.size());
    double height = std::max(0.0, bounds().height() - 2 * rule);
    for (size_t i = 0; i < titleLabelArray_.size(); ++i)
        titleLabelArray_[i]->setFrame({column * static_cast<double>(i), rule, column, height});
}
