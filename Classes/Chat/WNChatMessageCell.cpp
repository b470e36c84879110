#include "Classes/Chat/WNChatMessageCell.h"

#include <limits>

#include "Classes/Chat/Model/WNChatMessage.h"
#include "Classes/Chat/WNChatMeasures.h"
#include "Classes/Chat/WNChatSendStateLabel.h"
#include "Classes/Chat/WNChatSide.h"
#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using chatmeasures::H;
using chatmeasures::W;

namespace {
constexpr double kUnbounded = std::numeric_limits<double>::max();
constexpr double kBadge = 16;
constexpr double kSendStateGap = 4;

double avatarSide() { return chatmeasures::isPad() ? W(35) : 44; }

std::shared_ptr<ui::Image> bubbleImage(const char* name) {
    auto image = ui::Image::named(name);
    return image ? image->stretchableImage(20, 30) : nullptr;
}

ui::Color ringColour(const Match* match, const UserInfo* user) {
    if (!WNChatSide::hasTeams(match)) return ui::Color::clearColor();
    switch (WNChatSide::sideOf(match, user)) {
        case WNChatSide::Left: return WNUtitiesMethod::colorWithHexColorString(WNChatSide::kLeftColour);
        case WNChatSide::Right: return WNUtitiesMethod::colorWithHexColorString(WNChatSide::kRightColour);
        default: return ui::Color::lightGrayColor();
    }
}
}  // namespace

WNChatMessageCell::WNChatMessageCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)),
      iconView_(std::make_shared<ui::ImageView>()),
      attachView_(std::make_shared<ui::ImageView>()),
      nicknameLabel_(std::make_shared<ui::Label>()),
      bubbleView_(std::make_shared<ui::ImageView>()),
      messageLabel_(std::make_shared<ui::Label>()),
      sendStateLabel_(std::make_shared<WNChatSendStateLabel>()) {
    iconView_->layer().setBorderWidth(1);
    iconView_->layer().setCornerRadius(avatarSide() / 2);
    iconView_->layer().setMasksToBounds(true);
    nicknameLabel_->setFont(ui::Font::systemFont(10));
    nicknameLabel_->setTextColor(WNUtitiesMethod::colorWithHexColorString("#999999"));
    nicknameLabel_->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    attachView_->setHidden(true);
    messageLabel_->setFont(ui::Font::systemFont(14));
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setTextAlignment(ui::TextAlignment::Left);
    for (const std::shared_ptr<ui::View>& view :
         {std::static_pointer_cast<ui::View>(iconView_), std::static_pointer_cast<ui::View>(nicknameLabel_),
          std::static_pointer_cast<ui::View>(bubbleView_), std::static_pointer_cast<ui::View>(messageLabel_),
          std::static_pointer_cast<ui::View>(attachView_), std::static_pointer_cast<ui::View>(sendStateLabel_)})
        contentView()->addSubview(view);
}

bool WNChatMessageCell::isMine() const {
    const auto& me = UserManager::sharedInstance().userInfo();
    return me && chatInfo_ && chatInfo_->user == me;
}

void WNChatMessageCell::setChatInfo(std::shared_ptr<WNChatMessage> chatInfo) {
    chatInfo_ = std::move(chatInfo);
    const UserInfo* user = chatInfo_ ? chatInfo_->user.get() : nullptr;
    const bool mine = isMine();
    messageLabel_->setText(chatInfo_ ? chatInfo_->message : std::string());
    UIImageViewWNWebCache::wn_setImageWithURL(iconView_, user ? user->text("avatar").value_or("") : "",
                                              ui::Image::named("chat_user_icon"));
    nicknameLabel_->setText(user ? user->text("nickName").value_or("") : std::string());
    nicknameLabel_->setTextAlignment(mine ? ui::TextAlignment::Right : ui::TextAlignment::Left);
    bubbleView_->setImage(bubbleImage(mine ? "chat_bubble_mine" : "live_chatbg_image"));
    iconView_->layer().setBorderColor(ringColour(match_.get(), user));
    const std::string role = user ? user->text("role").value_or("") : std::string();
    const char* badge = role == "1" ? "bullet_V_ic_" : role == "2" ? "bullet_operator_" : nullptr;
    attachView_->setHidden(badge == nullptr);
    attachView_->setImage(badge ? ui::Image::named(badge) : nullptr);
    sendStateLabel_->showStateOf(chatInfo_.get());
    setNeedsLayout();
}

void WNChatMessageCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const bool mine = isMine();
    messageLabel_->setTextColor(WNUtitiesMethod::colorWithHexColorString(mine ? "#ffffff" : "#222327"));
    const ui::Size message =
        WNUtitiesMethod::sizeForString(messageLabel_->text(), messageLabel_->font(), {W(226), kUnbounded});
    if (mine)
        layoutForMe(avatarSide(), message);
    else
        layoutForOther(avatarSide(), message);
}

void WNChatMessageCell::layoutForOther(double avatar, ui::Size message) {
    iconView_->setFrame({10, 10, avatar, avatar});
    attachView_->setFrame({37, iconView_->frame().origin.y + 31, kBadge, kBadge});
    const double nameHeight =
        WNUtitiesMethod::sizeForString(nicknameLabel_->text(), nicknameLabel_->font(), {200, kUnbounded}).height;
    const double nameLeft = iconView_->frame().maxX() + 10;
    nicknameLabel_->setFrame({nameLeft, 10, contentView()->bounds().size.width - nameLeft, nameHeight});
    bubbleView_->setFrame(
        {iconView_->frame().maxX() + 8, nicknameLabel_->frame().maxY() + 5, message.width + 25, message.height + 18});
    const ui::Rect bubble = bubbleView_->frame();
    messageLabel_->setFrame({bubble.origin.x + 11, bubble.origin.y, bubble.size.width - 22, bubble.size.height});
    placeSendState(bubble.maxX() + kSendStateGap);
}

void WNChatMessageCell::layoutForMe(double avatar, ui::Size message) {
    const double width = contentView()->bounds().size.width;
    iconView_->setFrame({width - W(12) - avatar, H(10), avatar, avatar});
    attachView_->setFrame({bounds().size.width - 37 - kBadge, iconView_->frame().origin.y + 31, kBadge, kBadge});
    const double nameRight = iconView_->frame().origin.x - 10;
    nicknameLabel_->setFrame({0, iconView_->frame().origin.y, nameRight, nicknameLabel_->font().lineHeight()});
    const double bubbleWidth = message.width + 25;
    bubbleView_->setFrame(
        {nameRight + 5 - bubbleWidth, nicknameLabel_->frame().maxY() + 5, bubbleWidth, message.height + 18});
    const ui::Rect bubble = bubbleView_->frame();
    messageLabel_->setFrame({bubble.origin.x + 12, bubble.origin.y, bubble.size.width - 24, bubble.size.height});
    placeSendState(bubble.origin.x - kSendStateGap - sendStateLabel_->frame().size.width);
}

// Beside the bubble, on its middle.
void WNChatMessageCell::placeSendState(double x) {
    const ui::Rect bubble = bubbleView_->frame();
    const ui::Size size = sendStateLabel_->frame().size;
    sendStateLabel_->setFrame({x, bubble.midY() - size.height / 2, size.width, size.height});
}
