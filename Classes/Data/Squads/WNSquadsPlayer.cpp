#include "Classes/Data/Squads/WNSquadsPlayer.h"

#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Model/Player.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"

namespace {

constexpr const char* kPlaceholderHead = "detail_head_image";
// The widest name that still wraps under a head: five characters.
constexpr const char* kNameMeasure = "名字名字名";

}  // namespace

WNSquadsPlayer::WNSquadsPlayer(const ui::Rect& frame) {
    setFrame(frame);
    setClipsToBounds(false);
    double head = ui::wScale(27);
    headPicture_ = ui::make<ui::ImageView>();
    headPicture_->setFrame({0, 0, head, head});
    headPicture_->layer().setCornerRadius(ui::wScale(13.5));
    headPicture_->layer().setBorderWidth(1);
    headPicture_->layer().setBorderColor(ui::Color::whiteColor());
    headPicture_->layer().setShadowOffset({1, 1});
    headPicture_->layer().setShadowRadius(1);
    headPicture_->layer().setShadowOpacity(0.25);
    headPicture_->setClipsToBounds(true);
    headPicture_->setBackgroundColor(ui::Color::clearColor());
    headPicture_->setContentMode(ui::ContentMode::ScaleAspectFit);
    headPicture_->setImage(ui::Image::named(kPlaceholderHead));
    addSubview(headPicture_);
    ui::Font font = ui::Font::systemFont(9);
    ui::Size measure = WNUtitiesMethod::sizeForString(kNameMeasure, font,
                                                      {ui::TextMeasurer::kUnlimited, ui::TextMeasurer::kUnlimited});
    nameLabel_ = ui::make<ui::Label>();
    nameLabel_->setFrame({(head - measure.width) / 2, head + ui::hScale(2), measure.width,
                          2 * measure.height * ui::Screen::main().bounds().height() / 768});
    nameLabel_->setFont(font);
    nameLabel_->setNumberOfLines(2);
    nameLabel_->setBackgroundColor(ui::Color::clearColor());
    nameLabel_->setTextColor(ui::Color::whiteColor());
    nameLabel_->setTextAlignment(ui::TextAlignment::Center);
    addSubview(nameLabel_);
}

void WNSquadsPlayer::loadPlayerData(const std::shared_ptr<Player>& player) {
    auto placeholder = ui::Image::named(kPlaceholderHead);
    if (!player) {
        UIImageViewWNWebCache::wn_setImageWithURL(headPicture_, std::string(), placeholder);
        nameLabel_->setText("");
        return;
    }
    UIImageViewWNWebCache::wn_setImageWithURL(headPicture_, player->imageUrl(), placeholder);
    nameLabel_->setText(player->name());
}

void WNSquadsPlayer::nameNotFoldLine() {
    double overhang = ui::wScale(201);
    double head = ui::wScale(27);
    nameLabel_->setFrame({-overhang, head + ui::hScale(2), head + 2 * overhang, ui::hScale(12)});
    nameLabel_->setNumberOfLines(1);
}
