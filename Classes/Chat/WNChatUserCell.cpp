#include "Classes/Chat/WNChatUserCell.h"

#include "Classes/Chat/WNChatMeasures.h"
#include "Classes/Chat/WNChatSide.h"
#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/UserInfo.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using chatmeasures::W;

WNChatUserCell::WNChatUserCell(std::string reuseIdentifier)
    : ui::CollectionViewCell(std::move(reuseIdentifier)),
      iconView_(std::make_shared<ui::ImageView>(ui::Image::named("bubble_00"))),
      nicknameLabel_(std::make_shared<ui::Label>()) {
    iconView_->layer().setBorderWidth(1);
    iconView_->layer().setMasksToBounds(true);
    iconView_->layer().setCornerRadius(W(14));
    nicknameLabel_->setTextAlignment(ui::TextAlignment::Center);
    nicknameLabel_->setFont(ui::Font::systemFont(9));
    nicknameLabel_->setHidden(true);
    contentView()->addSubview(iconView_);
    contentView()->addSubview(nicknameLabel_);
}

void WNChatUserCell::setMatch(std::shared_ptr<Match> match) {
    match_ = std::move(match);
    isPlayAgainst_ = WNChatSide::hasTeams(match_.get());
}

void WNChatUserCell::setIsExpanded(bool expanded) {
    isExpanded_ = expanded;
    nicknameLabel_->setHidden(!expanded);
}

void WNChatUserCell::setUserInfo(std::shared_ptr<UserInfo> user) {
    userInfo_ = std::move(user);
    nicknameLabel_->setText(userInfo_ ? userInfo_->text("nickName").value_or("") : std::string());
    UIImageViewWNWebCache::wn_setImageWithURL(iconView_, userInfo_ ? userInfo_->text("avatar").value_or("") : "",
                                              ui::Image::named("chat_user_icon"));
    if (!isPlayAgainst_) {
        iconView_->layer().setBorderColor(ui::Color::clearColor());
        nicknameLabel_->setTextColor(ui::Color::lightGrayColor());
        return;
    }
    ui::Color colour = ui::Color::lightGrayColor();
    switch (WNChatSide::sideOf(match_.get(), userInfo_.get())) {
        case WNChatSide::Left: colour = WNUtitiesMethod::colorWithHexColorString(WNChatSide::kLeftColour); break;
        case WNChatSide::Right: colour = WNUtitiesMethod::colorWithHexColorString(WNChatSide::kRightColour); break;
        default: break;
    }
    iconView_->layer().setBorderColor(colour);
    nicknameLabel_->setTextColor(colour);
}

void WNChatUserCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const double width = contentView()->bounds().size.width, side = W(28);
    iconView_->setFrame({(width - side) / 2, 0, side, side});
    nicknameLabel_->setFrame({-6, iconView_->frame().maxY() + 3, width + 12, nicknameLabel_->font().lineHeight()});
}
