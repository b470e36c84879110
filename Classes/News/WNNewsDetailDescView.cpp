#include "Classes/News/WNNewsDetailDescView.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "Classes/Helpers/Paste/WNPasteLabel.h"
#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/News/WNNewsDetailTitleView.h"
#include "Classes/News/WNNewsMeasures.h"
#include "NetworkService/Model/News.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

// The address of the first picture of the set ("" without one).
std::string firstPicture(const News& news) {
    nlohmann::json set = news.images();
    if (!set.is_array() || set.empty() || !set[0].is_object()) return {};
    auto image = set[0].find("image");
    return image != set[0].end() && image->is_string() ? image->get<std::string>() : std::string();
}

}  // namespace

std::shared_ptr<WNNewsDetailDescView> WNNewsDetailDescView::create(std::shared_ptr<News> news, bool isFullScreen) {
    auto view = std::make_shared<WNNewsDetailDescView>(std::move(news), isFullScreen);
    view->build();
    return view;
}

WNNewsDetailDescView::WNNewsDetailDescView(std::shared_ptr<News> news, bool isFullScreen)
    : news_(std::move(news)), isFullScreen_(isFullScreen) {
    width_ = isFullScreen ? WNNewsMeasures::screenWidth() : WNNewsMeasures::paneWidth();
    contentLeftMarin_ = ui::wScale(isFullScreen ? 155 : 20);
    lineSpace_ = ui::hScale(isFullScreen ? 14 : 4);
    topMargin_ = ui::hScale(isFullScreen ? 21 : 10);
    contentWidth_ = width_ - 2 * contentLeftMarin_;
    mediaViewLeftMargin_ = (width_ - ui::wScale(480)) / 2;
    promptViewHeight_ = ui::hScale(50);
}

void WNNewsDetailDescView::build() {
    bool hasImages = news_ && news_->hasImages();
    if (isFullScreen_ && hasImages) {
        height_ += topMargin_;
        if (news_->newsType() != News::kVideoArticle) addTitleView();
    }
    if (!isFullScreen_) height_ += topMargin_;
    if (hasImages) addMediaView();
    double detailHeight = addDetailView();
    height_ += detailHeight;
    setFrame({frame().origin.x, frame().origin.y, width_, height_});
}

void WNNewsDetailDescView::addTitleView() {
    auto title = WNNewsDetailTitleView::create(news_, isFullScreen_);
    title->setFrame({0, 0, width_, title->height()});
    titleHeight_ = title->height();
    titleLabelHeight_ = title->titleHeight();
    addSubview(title);
    titleView_ = title;
    height_ += titleHeight_;
}

void WNNewsDetailDescView::addMediaView() {
    auto media =
        std::make_shared<ui::ImageView>(ui::Rect{mediaViewLeftMargin_, height_, ui::wScale(480), ui::hScale(270)});
    std::string picture = firstPicture(*news_);
    UIImageViewWNWebCache::wn_setImageWithURL(
        media, picture.empty() ? picture : WNUtitiesMethod::regularImagePath(picture, "169_960_540"),
        ui::Image::named("2048x1536"));
    addSubview(media);
    mediaView_ = media;
    height_ += ui::hScale(270) + ui::hScale(isFullScreen_ ? 21 : 20);
}

// The text, the hairline and the heading; returns the container's height.
double WNNewsDetailDescView::addDetailView() {
    auto detail = std::make_shared<ui::View>();
    double y = 0;
    if (!(news_ && news_->hasImages()) && isFullScreen_) y += ui::hScale(20);
    std::string content = news_ ? news_->content() : std::string();
    if (!content.empty()) {
        ui::Font font = ui::Font::systemFont(WNNewsMeasures::detailFontSize(isFullScreen_));
        attributes_.font = font;
        attributes_.lineSpacing = lineSpace_;
        attributes_.alignment = ui::TextAlignment::Justified;
        attributes_.color = hexColor("#54555b");
        auto label = std::make_shared<WNPasteLabel>();
        label->setFont(font);
        label->setTextColor(*attributes_.color);
        label->setLineSpacing(lineSpace_);
        label->setTextAlignment(ui::TextAlignment::Justified);
        label->setText(content);
        ui::Size size = label->sizeThatFits({contentWidth_, std::pow(2.0, 63)});
        label->setFrame({contentLeftMarin_, y, std::ceil(size.width), std::ceil(size.height)});
        detail->addSubview(label);
        contentLabel_ = label;
        y += std::ceil(size.height) + ui::hScale(20);
    }
    auto rule = std::make_shared<ui::View>(ui::Rect{contentLeftMarin_, y, contentWidth_, ui::hScale(0.5)});
    rule->setBackgroundColor(hexColor("#e7e7e7"));
    detail->addSubview(rule);
    y += ui::hScale(0.5);
    auto heading = std::make_shared<ui::View>(ui::Rect{contentLeftMarin_, y, contentWidth_, promptViewHeight_});
    heading->setBackgroundColor(ui::Color::whiteColor());
    WNNewsMeasures::addRelatedHeading(*heading, 0, ui::hScale(15));
    detail->addSubview(heading);
    y += promptViewHeight_;
    detail->setFrame({0, height_, width_, y});
    addSubview(detail);
    detailView_ = detail;
    return y;
}
