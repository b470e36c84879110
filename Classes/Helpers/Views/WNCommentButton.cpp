#include "Classes/Helpers/Views/WNCommentButton.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {
constexpr double kBadgeSize = 14;
constexpr double kBadgeFontSize = 9;
}  // namespace

WNCommentButton::WNCommentButton(ui::ButtonType type) : ui::Button(type), countLabel_(std::make_shared<ui::Label>()) {
    countLabel_->setFont(ui::Font::systemFont(kBadgeFontSize));
    countLabel_->setTextColor(ui::Color::whiteColor());
    countLabel_->setText("0");
    countLabel_->setBackgroundColor(ui::Color::lightGrayColor());
    countLabel_->setTextAlignment(ui::TextAlignment::Center);
    countLabel_->layer().setCornerRadius(kBadgeSize / 2);
    countLabel_->layer().setMasksToBounds(true);
    countLabel_->setHidden(true);
    addSubview(countLabel_);
}

std::shared_ptr<WNCommentButton> WNCommentButton::buttonWithType(ui::ButtonType type) {
    return std::make_shared<WNCommentButton>(type);
}

void WNCommentButton::setCommentCount(long count) {
    commentCount_ = count;
    countLabel_->setText(std::to_string(count));
    countLabel_->setHidden(count == 0);
    setNeedsLayout();
}

void WNCommentButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    // The badge stands on the top-right corner of the picture.
    const ui::Rect picture = imageView() ? imageView()->frame() : ui::Rect{};
    countLabel_->setFrame({picture.maxX() - kBadgeSize / 2, picture.origin.y - kBadgeSize / 2, kBadgeSize, kBadgeSize});
    bringSubviewToFront(countLabel_.get());
}
