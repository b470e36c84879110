#include "Classes/Comment/WNCommentButton.h"

#include <algorithm>

#include "platform/ui/Label.h"

namespace {
constexpr double kBadgeHeight = 12;
constexpr double kBadgeFontSize = 9;
}  // namespace

WNCommentButton::WNCommentButton(ui::ButtonType type) : ui::Button(type), countLabel_(std::make_shared<ui::Label>()) {
    countLabel_->setFont(ui::Font::systemFont(kBadgeFontSize));
    countLabel_->setTextColor(ui::Color::whiteColor());
    countLabel_->setBackgroundColor(ui::Color::hex("#00cfd1"));
    countLabel_->setTextAlignment(ui::TextAlignment::Center);
    countLabel_->setHidden(true);
    addSubview(countLabel_);
}

std::shared_ptr<WNCommentButton> WNCommentButton::buttonWithType(ui::ButtonType type) {
    return std::make_shared<WNCommentButton>(type);
}

void WNCommentButton::setCommentCount(long count) {
    countLabel_->setText(std::to_string(count));
    countLabel_->setHidden(count == 0);
    setNeedsLayout();
}

void WNCommentButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    // The badge sits on the top-right corner, as wide as its digits.
    double width = std::max(kBadgeHeight, countLabel_->sizeThatFits({1000, kBadgeHeight}).width + 4);
    countLabel_->setFrame({bounds().size.width - width, 0, width, kBadgeHeight});
    bringSubviewToFront(countLabel_.get());
}
