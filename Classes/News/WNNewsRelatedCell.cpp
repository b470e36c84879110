#include "Classes/News/WNNewsRelatedCell.h"

#include <nlohmann/json.hpp>

#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Model/News.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

// The card's picture: "400*300", else "400*225", else "960*540".
std::string cardPicture(const News& news) {
    nlohmann::json urls = news.imageUrl();
    if (!urls.is_object()) return {};
    for (const char* key : {"400*300", "400*225", "960*540"}) {
        auto it = urls.find(key);
        if (it != urls.end() && it->is_string()) return it->get<std::string>();
    }
    return {};
}

}  // namespace

WNNewsRelatedCell::WNNewsRelatedCell(std::string reuseIdentifier)
    : ui::CollectionViewCell(std::move(reuseIdentifier)),
      pictureWidth_(ui::wScale(161)),
      pictureHeight_(ui::hScale(117)),
      upMargin_(ui::hScale(7)),
      nameHeight_(2 * ui::Font::systemFont(14).lineHeight()),
      timeHeight_(ui::Font::systemFont(12).lineHeight()) {
    imageView_ = std::make_shared<ui::ImageView>();
    imageView_->setClipsToBounds(true);
    imageView_->layer().setBorderColor(hexColor("#ededed"));
    imageView_->layer().setBorderWidth(ui::wScale(0.5));
    contentView()->addSubview(imageView_);
    titleLabel_ = std::make_shared<ui::Label>();
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setFont(ui::Font::systemFont(14));
    titleLabel_->setTextColor(hexColor("#54555b"));
    contentView()->addSubview(titleLabel_);
    durationView_ = std::make_shared<ui::View>();
    durationView_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#000000", 0.6));
    durationView_->setHidden(true);
    imageView_->addSubview(durationView_);
    timeLabel_ = std::make_shared<ui::Label>();
    timeLabel_->setTextAlignment(ui::TextAlignment::Left);
    timeLabel_->setTextColor(hexColor("a2a6b2"));
    timeLabel_->setFont(ui::Font::systemFont(12));
    contentView()->addSubview(timeLabel_);
    durationTimeLabel_ = std::make_shared<ui::Label>();
    durationTimeLabel_->setTextColor(hexColor("ffffff"));
    durationTimeLabel_->setTextAlignment(ui::TextAlignment::Right);
    durationTimeLabel_->setFont(ui::Font::systemFont(12));
    durationView_->addSubview(durationTimeLabel_);
    iconView_ = std::make_shared<ui::ImageView>(ui::Image::named("news_ic_video_nor"));
    durationView_->addSubview(iconView_);
}

void WNNewsRelatedCell::registerIn(ui::CollectionView& collectionView) {
    collectionView.registerClass<WNNewsRelatedCell>(kReuseIdentifier);
}

std::shared_ptr<WNNewsRelatedCell> WNNewsRelatedCell::cellWithCollectionView(ui::CollectionView& collectionView,
                                                                             const ui::IndexPath& indexPath) {
    return std::dynamic_pointer_cast<WNNewsRelatedCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(kReuseIdentifier, indexPath));
}

double WNNewsRelatedCell::cellHeight() {
    return ui::hScale(131) + ui::Font::systemFont(12).lineHeight() + 2 * ui::Font::systemFont(14).lineHeight() +
           ui::hScale(7);
}

double WNNewsRelatedCell::cellWidth() { return ui::wScale(161); }

void WNNewsRelatedCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    imageView_->setFrame({0, 0, pictureWidth_, pictureHeight_});
    titleLabel_->setFrame({0, upMargin_ + pictureHeight_, pictureWidth_, nameHeight_});
    timeLabel_->setFrame({0, pictureHeight_ + 2 * upMargin_ + nameHeight_, pictureWidth_, timeHeight_});
    double band = ui::hScale(20);
    durationView_->setFrame({0, pictureHeight_ - band, pictureWidth_, band});
    ui::Size text = durationTimeLabel_->sizeThatFits({0, 0});
    double labelX = pictureWidth_ - ui::wScale(5) - text.width;
    durationTimeLabel_->setFrame({labelX, (band - text.height) / 2, text.width, text.height});
    ui::Size icon = iconView_->sizeThatFits({0, 0});
    iconView_->setFrame({labelX - ui::wScale(5) - icon.width, (band - icon.height) / 2, icon.width, icon.height});
}

void WNNewsRelatedCell::setNews(std::shared_ptr<News> news) {
    news_ = std::move(news);
    if (!news_) return;
    UIImageViewWNWebCache::wn_setImageWithURL(imageView_, cardPicture(*news_), ui::Image::named("322x234"));
    titleLabel_->setText(news_->name());
    titleLabel_->setTextAlignment(ui::TextAlignment::Left);
    timeLabel_->setText(WNUtitiesMethod::formatterDateString(news_->createTime(), "yyyyMMddHHmmss", "MM月dd日 HH:mm"));
    bool band = news_->hasDuration() && news_->newsType() == News::kVideoArticle;
    durationView_->setHidden(!band);
    if (band) durationTimeLabel_->setText(WNUtitiesMethod::totalTimeText(news_->duration()));
    setNeedsLayout();
}

void WNNewsRelatedCell::setHighlighted(bool highlighted) {
    ui::CollectionViewCell::setHighlighted(highlighted);
    contentView()->setBackgroundColor(highlighted ? hexColor("#e7e7e7") : ui::Color::clearColor());
}
