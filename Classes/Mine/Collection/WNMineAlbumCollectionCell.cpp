#include "Classes/Mine/Collection/WNMineAlbumCollectionCell.h"

#include <nlohmann/json.hpp>

#include "NetworkService/Model/News.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

WNMineAlbumCollectionCell::WNMineAlbumCollectionCell(std::string reuseIdentifier)
    : WNCollectBaseCell(std::move(reuseIdentifier)) {
    double width = ui::wScale(36), height = ui::hScale(18);
    tagView = std::make_shared<ui::Label>();
    tagView->setFrame({pictureWidth - ui::wScale(5) - width, pictureHeight - ui::hScale(5) - height, width, height});
    tagView->setFont(ui::Font::systemFont(10));
    tagView->setTextColor(ui::Color::whiteColor());
    tagView->setTextAlignment(ui::TextAlignment::Center);
    tagView->setBackgroundColor(ui::Color::withWhite(0, 0.6));
    tagView->layer().setCornerRadius(2);
    tagView->setClipsToBounds(true);
    pictureView->addSubview(tagView);
}

void WNMineAlbumCollectionCell::loadDataWithAlbum(const std::shared_ptr<News>& album) {
    if (!album) return;
    nameLabel->setNumberOfLines(3);
    nameLabel->setText(album->name());
    timeLabel->setText(shownTime(album->createTime()));
    vedioImageView->setHidden(true);
    tagView->setText(std::to_string(album->integerValue("imagesCount")));
    loadPicture(album->imageUrl(), "400_300_1");
}
