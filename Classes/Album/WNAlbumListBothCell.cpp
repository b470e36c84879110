#include "Classes/Album/WNAlbumListBothCell.h"

#include <typeinfo>

#include <nlohmann/json.hpp>

#include "Classes/Album/WNAlbumLook.h"
#include "Classes/Album/WNAlbumTagView.h"
#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Model/News.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

WNAlbumListBothCell::WNAlbumListBothCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    auto& content = contentView();
    bottomView_ = std::make_shared<ui::View>();
    bottomView_->setBackgroundColor(ui::Color::whiteColor());
    content->addSubview(bottomView_);
    leftImageView_ = makeThumbnail();
    content->addSubview(leftImageView_);
    midImageView_ = makeThumbnail();
    content->addSubview(midImageView_);
    titleLabel_ = std::make_shared<ui::Label>();
    titleLabel_->setFont(ui::Font::systemFont(14));
    titleLabel_->setTextColor(WNAlbumLook::color("#363636"));
    content->addSubview(titleLabel_);
    timeLabel_ = std::make_shared<ui::Label>();
    timeLabel_->setFont(ui::Font::systemFont(12));
    timeLabel_->setTextColor(WNAlbumLook::color("#a2a6b2"));
    content->addSubview(timeLabel_);
    tagView_ = std::make_shared<WNAlbumTagView>();
    content->addSubview(tagView_);
    separationLine_ = std::make_shared<ui::View>();
    separationLine_->setBackgroundColor(WNAlbumLook::color("#e7e7e7"));
    content->addSubview(separationLine_);
}

std::shared_ptr<ui::ImageView> WNAlbumListBothCell::makeThumbnail() {
    auto view = std::make_shared<ui::ImageView>();
    view->setContentMode(ui::ContentMode::ScaleAspectFit);
    return view;
}

void WNAlbumListBothCell::loadThumbnail(const std::shared_ptr<ui::ImageView>& view, const char* key,
                                        const char* placeholder) const {
    nlohmann::json urls = album_ ? album_->imageUrl() : nlohmann::json();
    std::string url;
    if (urls.is_object() && urls.contains(key) && urls[key].is_string()) url = urls[key].get<std::string>();
    UIImageViewWNWebCache::wn_setImageWithURL(view, url, ui::Image::named(placeholder));
}

void WNAlbumListBothCell::setAlbum(std::shared_ptr<News> album) {
    album_ = std::move(album);
    titleLabel_->setText(album_ ? album_->name() : std::string());
    tagView_->setCount(album_ ? album_->integerValue("imagesCount") : 0);
    timeLabel_->setText(album_ ? WNAlbumLook::shownTime(album_->createTime()) : std::string());
    if (typeid(*this) != typeid(WNAlbumListBothCell)) return;
    loadThumbnail(leftImageView_, "400_300_1", kPlaceholder);
    loadThumbnail(midImageView_, "400_300_2", kPlaceholder);
}

void WNAlbumListBothCell::selectRowAtIndexPath() {
    isCurrent_ = true;
    bottomView_->layer().setBorderWidth(ui::wScale(2));
    bottomView_->layer().setBorderColor(ui::Color::rgb(0, 207, 209));
    titleLabel_->setTextColor(WNAlbumLook::color(kAccent));
    timeLabel_->setTextColor(WNAlbumLook::color(kAccent));
}

void WNAlbumListBothCell::deselectRowAtIndexPath() {
    isCurrent_ = false;
    bottomView_->layer().setBorderWidth(ui::wScale(2));
    bottomView_->layer().setBorderColor(ui::Color::clearColor());
    titleLabel_->setTextColor(WNAlbumLook::color("#363636"));
    timeLabel_->setTextColor(WNAlbumLook::color("#a2a6b2"));
}

void WNAlbumListBothCell::layoutTexts(double thumbnailHeight, double lastRight) {
    const double width = contentView()->bounds().size.width;
    const double titleTop = ui::hScale(13) + thumbnailHeight + ui::hScale(10);
    titleLabel_->setFrame({ui::wScale(12), titleTop, width - ui::wScale(24), ui::hScale(14)});
    timeLabel_->setFrame(
        {ui::wScale(12), titleTop + ui::hScale(14) + ui::hScale(10), width - ui::wScale(24), ui::hScale(11)});
    const double thumbnailBottom = ui::hScale(13) + thumbnailHeight;
    tagView_->setFrame({lastRight - ui::wScale(5) - ui::wScale(WNAlbumTagView::kWidth),
                        thumbnailBottom - ui::hScale(5) - ui::hScale(WNAlbumTagView::kHeight),
                        ui::wScale(WNAlbumTagView::kWidth), ui::hScale(WNAlbumTagView::kHeight)});
}

void WNAlbumListBothCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const ui::Size size = contentView()->bounds().size;
    bottomView_->setFrame({ui::wScale(4), 0, size.width - ui::wScale(8), size.height});
    separationLine_->setFrame({ui::wScale(12), size.height - 0.5, size.width - ui::wScale(24), 0.5});
    if (typeid(*this) != typeid(WNAlbumListBothCell)) return;
    const ui::Size thumbnail{ui::wScale(166), ui::hScale(125)};
    leftImageView_->setFrame({ui::wScale(12), ui::hScale(13), thumbnail.width, thumbnail.height});
    const double midLeft = size.width - ui::wScale(12) - thumbnail.width;
    midImageView_->setFrame({midLeft, ui::hScale(13), thumbnail.width, thumbnail.height});
    layoutTexts(thumbnail.height, midLeft + thumbnail.width);
}
