#include "Classes/Mine/Collection/WNCollectBaseCell.h"

#include <nlohmann/json.hpp>

#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

std::string pictureUrlFor(const nlohmann::json& imageUrl, const std::string& key) {
    if (!imageUrl.is_object()) return {};
    auto found = imageUrl.find(key);
    return found != imageUrl.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

WNCollectBaseCell::WNCollectBaseCell(std::string reuseIdentifier)
    : WNMineBaseCollectionCell(std::move(reuseIdentifier), itemSize()),
      leftMargin(static_cast<float>(ui::wScale(200))),
      pictureWidth(static_cast<float>(ui::wScale(200))),
      pictureHeight(static_cast<float>(ui::wScale(117))),
      rightLeftMargin(static_cast<float>(ui::wScale(10))),
      nameHeight(static_cast<float>(ui::hScale(49.6))),
      timeHeight(static_cast<float>(ui::hScale(14))) {
    loadCollectionBase();
    initCollectViewCell();
    loadMaskVedioView();
}

ui::Size WNCollectBaseCell::itemSize() {
    return {(ui::wScale(724) - 2 * ui::wScale(20) - ui::wScale(14)) / 2, ui::wScale(117) + 9};
}

void WNCollectBaseCell::loadCollectionBase() {
    // The top 9 points stay free for the minus button's overhang.
    borderView = std::make_shared<ui::View>(ui::Rect{0, 9, itemSize().width, pictureHeight});
    borderView->setBackgroundColor(ui::Color::clearColor());
    borderView->setUserInteractionEnabled(true);
    borderView->setClipsToBounds(true);
    addSubview(borderView);
}

void WNCollectBaseCell::initCollectViewCell() {
    setBackgroundColor(ui::Color::clearColor());
    double textWidth = itemSize().width - ui::wScale(200) - rightLeftMargin;
    pictureView = std::make_shared<ui::ImageView>();
    pictureView->setFrame({0, 0, pictureWidth, pictureHeight});
    pictureView->setBackgroundColor(ui::Color::clearColor());
    pictureView->setClipsToBounds(true);
    pictureView->setContentMode(ui::ContentMode::ScaleAspectFill);
    borderView->addSubview(pictureView);
    loadBaseCellButtonFrame();

    nameLabel = std::make_shared<ui::Label>();
    nameLabel->setFrame({leftMargin + rightLeftMargin, upMargin, textWidth, nameHeight});
    nameLabel->setTextAlignment(ui::TextAlignment::Left);
    nameLabel->setBackgroundColor(ui::Color::clearColor());
    nameLabel->setTextColor(ui::Color::rgb(54, 54, 54));
    nameLabel->setFont(ui::Font::systemFont(13.5));
    borderView->addSubview(nameLabel);

    timeLabel = std::make_shared<ui::Label>();
    timeLabel->setFrame({nameLabel->frame().origin.x, upMargin + nameHeight + ui::wScale(9), textWidth, timeHeight});
    timeLabel->setFont(ui::Font::systemFont(12));
    timeLabel->setBackgroundColor(ui::Color::clearColor());
    timeLabel->setTextColor(ui::Color::rgb(162, 166, 178));
    timeLabel->setTextAlignment(ui::TextAlignment::Left);
    borderView->addSubview(timeLabel);
}

void WNCollectBaseCell::loadBaseCellButtonFrame() {
    // Straddles the picture's top-right corner.
    ui::Rect frame = cellButton->frame();
    frame.origin.x = pictureView->frame().origin.x + pictureView->frame().size.width - 9;
    cellButton->setFrame(frame);
    bringSubviewToFront(cellButton.get());
}

void WNCollectBaseCell::loadMaskVedioView() {
    vedioImageView = std::make_shared<ui::ImageView>(ui::Image::named("playicon_collection"));
    ui::Size mark = vedioImageView->image() ? vedioImageView->image()->size() : ui::Size{};
    vedioImageView->setFrame(
        {(pictureWidth - mark.width) / 2, (pictureHeight - mark.height) / 2, mark.width, mark.height});
    vedioImageView->setBackgroundColor(ui::Color::clearColor());
    vedioImageView->setClipsToBounds(true);
    vedioImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    pictureView->addSubview(vedioImageView);
}

void WNCollectBaseCell::loadPicture(const nlohmann::json& imageUrl, const std::string& fallbackKey) {
    std::string url = pictureUrlFor(imageUrl, "960*540");
    if (url.empty()) url = pictureUrlFor(imageUrl, fallbackKey);
    UIImageViewWNWebCache::wn_setImageWithURL(pictureView, url, ui::Image::named("400x224"));
}

std::string WNCollectBaseCell::shownTime(const std::string& createTime) {
    return WNUtitiesMethod::formatterDateString(createTime, "yyyyMMddHHmmss", "MM月dd日 HH:mm");
}
