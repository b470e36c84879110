#include "Classes/Comment/WNCommentCellLook.h"

#include "Classes/Comment/WNCommentMeasures.h"
#include "Classes/Helpers/Paste/WNPasteLabel.h"
#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

std::shared_ptr<ui::ImageView> WNCommentCellLook::avatarView(double cornerRadius) {
    auto avatar = std::make_shared<ui::ImageView>();
    avatar->layer().setCornerRadius(cornerRadius);
    avatar->layer().setMasksToBounds(true);
    avatar->layer().setBorderWidth(commentmeasures::W(0.5));
    avatar->layer().setBorderColor(ui::Color::rgb(220, 220, 220));
    return avatar;
}

std::shared_ptr<ui::Label> WNCommentCellLook::label(double fontSize, const char* color) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::systemFont(fontSize));
    label->setTextColor(ui::Color::hex(color));
    return label;
}

std::shared_ptr<WNPasteLabel> WNCommentCellLook::contentLabel() {
    auto content = std::make_shared<WNPasteLabel>();
    content->setFont(ui::Font::systemFont(kContentFontSize));
    content->setTextColor(ui::Color::hex("#54555b"));
    content->setBackgroundColor(ui::Color::clearColor());
    // A long press offers copying the text.
    content->attachTapHandler();
    return content;
}

void WNCommentCellLook::loadAvatar(const std::shared_ptr<ui::ImageView>& avatar, const std::string& url) {
    UIImageViewWNWebCache::wn_setImageWithURL(avatar, url, ui::Image::named(kAvatarPlaceholder));
}
