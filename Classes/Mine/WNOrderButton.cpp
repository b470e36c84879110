#include "Classes/Mine/WNOrderButton.h"

#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {
double wide(double n) { return ui::Screen::main().bounds().size.width * n / 1024; }
double high(double n) { return ui::Screen::main().bounds().size.height * n / 768; }
const ui::Color kSelectedText = ui::Color::rgb(0, 207, 209);
}  // namespace

WNOrderButton::WNOrderButton() {
    layer().setMasksToBounds(true);
    layer().setBorderWidth(0);
    layer().setCornerRadius(0);
    titleLabel()->setFont(ui::Font::systemFont(15));
    titleLabel()->setTextAlignment(ui::TextAlignment::Left);
}

const std::shared_ptr<ui::Label>& WNOrderButton::nameLabel() {
    if (!nameLabel_) {
        nameLabel_ = std::make_shared<ui::Label>();
        nameLabel_->setFont(ui::Font::systemFont(15));
        nameLabel_->setTextAlignment(ui::TextAlignment::Right);
        nameLabel_->setTextColor(isSelected() ? kSelectedText : ui::Color::whiteColor());
        addSubview(nameLabel_);
    }
    return nameLabel_;
}

const std::shared_ptr<ui::Label>& WNOrderButton::countLabel() {
    if (!countLabel_) {
        countLabel_ = std::make_shared<ui::Label>();
        countLabel_->setFont(ui::Font::systemFont(12));
        countLabel_->setTextColor(isSelected() ? kSelectedText : ui::Color::whiteColor());
        addSubview(countLabel_);
    }
    return countLabel_;
}

void WNOrderButton::setName(const std::string& name) {
    name_ = name;
    nameLabel()->setText(name);
    countLabel();
    setNeedsLayout();
}

void WNOrderButton::setCount(const std::string& count) {
    count_ = count;
    countLabel()->setText(count);
}

void WNOrderButton::setSelected(bool selected) {
    ui::Button::setSelected(selected);
    ui::Color color = selected ? kSelectedText : ui::Color::whiteColor();
    nameLabel()->setTextColor(color);
    countLabel()->setTextColor(color);
}

void WNOrderButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    ui::Size size = bounds().size;
    double nameHeight = high(15);
    double nameRight = size.width / 2 + wide(15);
    double nameY = (size.height - nameHeight) / 2;
    nameLabel()->setFrame({0, nameY, nameRight, nameHeight});
    double countX = nameRight + wide(10);
    double countBottom = nameY + nameHeight + high(1);
    countLabel()->setFrame({countX, countBottom - high(12), size.width - countX, high(12)});
}
