#include "QMMediaPlayerKit/Classes/UI/PXBulletItem.h"

#include "QMMediaPlayerKit/Classes/UI/PXBulletLabel.h"
#include "QMMediaPlayerKit/Classes/UI/WNBubbletModel.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextMeasurer.h"

namespace {

PXBulletItem::LogoLoader& logoLoader() {
    static PXBulletItem::LogoLoader loader;
    return loader;
}

// Room beside the text: its margins alone, or with the icon in the large or
// the small style.
constexpr double kExtraWithoutIcon = 20;
constexpr double kExtraWithLargeIcon = 52;
constexpr double kExtraWithSmallIcon = 41;

}  // namespace

void PXBulletItem::setLogoLoader(LogoLoader loader) { logoLoader() = std::move(loader); }

PXBulletItem::PXBulletItem()
    : iconView_(std::make_shared<ui::ImageView>()),
      bubbleView_(std::make_shared<ui::ImageView>()),
      titleLabel_(std::make_shared<PXBulletLabel>()) {
    iconView_->layer().setCornerRadius(8);
    iconView_->setClipsToBounds(true);
    iconView_->setImage(ui::Image::named("bullet_administrator_"));
    if (auto bubble = ui::Image::named("bullet_mine_bubble_")) bubbleView_->setImage(bubble->stretchableImage(22, 11));
    bubbleView_->setHidden(true);
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setShowStroke(false);
    titleLabel_->layer().setShadowColor(ui::Color::blackColor());
    titleLabel_->layer().setShadowOffset({0, 0.5});
    titleLabel_->layer().setShadowOpacity(0.6);
    titleLabel_->layer().setShadowRadius(2);
    addSubview(bubbleView_);
    addSubview(iconView_);
    addSubview(titleLabel_);
}

ui::Size PXBulletItem::bulletSize(const PXBulletModel& model, ui::LineBreakMode mode) {
    return ui::TextMeasurer::measure(model.message, model.font, {10000, 20}, 0, 0, mode);
}

void PXBulletItem::setModel(std::shared_ptr<WNBubbletModel> model) {
    model_ = std::move(model);
    titleLabel_->setBullet(model_);
    if (!model_) return;
    chooseIconAndBubble();
    const double textWidth = bulletSize(*model_, ui::LineBreakMode::WordWrap).width;
    const double extra = iconView_->isHidden() ? kExtraWithoutIcon
                         : isLargeStyle()      ? kExtraWithLargeIcon
                                               : kExtraWithSmallIcon;
    setBounds({0, 0, textWidth + extra, kHeight});
    setNeedsUpdateConstraints();
    setNeedsLayout();
}

void PXBulletItem::chooseIconAndBubble() {
    if (model_->role == WNBubbletModel::kRoleVerified || model_->role == WNBubbletModel::kRoleOperator) {
        const bool verified = model_->role == WNBubbletModel::kRoleVerified;
        iconView_->setImage(ui::Image::named(verified ? "bullet_V_ic_" : "bullet_operator_"));
        iconView_->setHidden(false);
        return;
    }
    iconView_->setHidden(model_->camp == WNBubbletModel::kCampNone);
    iconView_->setImage(nullptr);
    if (!model_->image.empty() && logoLoader()) logoLoader()(iconView_, model_->image);
    bubbleView_->setHidden(!model_->isMineBullet);
}

void PXBulletItem::updateConstraints() {
    auto self = shared_from_this();
    const bool large = isLargeStyle();
    const double iconSide = large ? 22 : 16, iconInset = large ? 4 : 3, textGap = large ? 6 : 2;
    iconView_->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.size().equalTo(ui::Size{iconSide, iconSide});
        make.left().equalTo(self).offset(iconInset);
        make.centerY().equalTo(self);
    });
    titleLabel_->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.top().bottom().equalTo(self);
        if (iconView_->isHidden()) {
            make.left().equalTo(self).offset(5);
            make.right().equalTo(self).offset(-5);
        } else {
            make.left().equalTo(ui::rightOf(iconView_)).offset(textGap);
            make.right().equalTo(self).offset(-16);
        }
    });
    bubbleView_->remakeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(self); });
}
