#include "Classes/Topic/WNTopicCollectionCell.h"

#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Model/Video.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

constexpr const char* kTitleColor = "#54555b";
constexpr const char* kPlayingColor = "#00cfd1";

}  // namespace

WNTopicCollectionCell::WNTopicCollectionCell(std::string reuseIdentifier)
    : ui::CollectionViewCell(std::move(reuseIdentifier)),
      pictureWidth_(ui::wScale(161)),
      pictureHeight_(ui::hScale(117)),
      upMargin_(ui::hScale(7)),
      nameHeight_(2 * ui::Font::systemFont(14).lineHeight()) {
    imageView_ = std::make_shared<ui::ImageView>();
    imageView_->setClipsToBounds(true);
    imageView_->layer().setBorderColor(hexColor("#ededed"));
    imageView_->layer().setBorderWidth(ui::wScale(0.5));
    contentView()->addSubview(imageView_);
    titleLabel_ = std::make_shared<ui::Label>();
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setFont(ui::Font::systemFont(14));
    titleLabel_->setTextColor(hexColor(kTitleColor));
    contentView()->addSubview(titleLabel_);
    durationView_ = std::make_shared<ui::View>();
    durationView_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("000000", 0.6));
    imageView_->addSubview(durationView_);
    durationTimeLabel_ = std::make_shared<ui::Label>();
    durationTimeLabel_->setTextColor(hexColor("#ffffff"));
    durationTimeLabel_->setTextAlignment(ui::TextAlignment::Center);
    durationTimeLabel_->setFont(ui::Font::systemFont(12));
    durationView_->addSubview(durationTimeLabel_);
    iconView_ = std::make_shared<ui::ImageView>(ui::Image::named("news_ic_video_nor"));
    durationView_->addSubview(iconView_);
}

void WNTopicCollectionCell::registerIn(ui::CollectionView& collectionView) {
    collectionView.registerClass<WNTopicCollectionCell>(kReuseIdentifier);
}

std::shared_ptr<WNTopicCollectionCell> WNTopicCollectionCell::cellWithCollectionView(ui::CollectionView& collectionView,
                                                                                     const ui::IndexPath& indexPath) {
    return std::dynamic_pointer_cast<WNTopicCollectionCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(kReuseIdentifier, indexPath));
}

double WNTopicCollectionCell::cellHeight() {
    return ui::hScale(124) + 2 * ui::Font::systemFont(14).lineHeight() + ui::hScale(7);
}

double WNTopicCollectionCell::cellWidth() { return ui::wScale(160); }

void WNTopicCollectionCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    imageView_->setFrame({0, 0, pictureWidth_, pictureHeight_});
    titleLabel_->setFrame({0, upMargin_ + pictureHeight_, pictureWidth_, nameHeight_});
    double band = ui::hScale(20);
    durationView_->setFrame({0, pictureHeight_ - band, pictureWidth_, band});
    ui::Size text = durationTimeLabel_->sizeThatFits({0, 0});
    double labelX = bounds().size.width - ui::wScale(5) - text.width;
    durationTimeLabel_->setFrame({labelX, (band - text.height) / 2, text.width, text.height});
    ui::Size icon = iconView_->sizeThatFits({0, 0});
    iconView_->setFrame({labelX - ui::wScale(5) - icon.width, (band - icon.height) / 2, icon.width, icon.height});
}

void WNTopicCollectionCell::setVideo(std::shared_ptr<Video> video) {
    video_ = std::move(video);
    if (!video_) return;
    titleLabel_->setText(video_->name());
    titleLabel_->setTextColor(hexColor(kTitleColor));
    UIImageViewWNWebCache::wn_setImageWithURL(imageView_, video_->thumbnailUrl(), ui::Image::named("322x234"));
    durationTimeLabel_->setText(WNUtitiesMethod::totalTimeText(video_->duration()));
    setNeedsLayout();
}

void WNTopicCollectionCell::setSelectedView(bool playing) {
    titleLabel_->setTextColor(hexColor(playing ? kPlayingColor : kTitleColor));
}
