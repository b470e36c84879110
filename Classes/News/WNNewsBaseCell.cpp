#include "Classes/News/WNNewsBaseCell.h"

#include <nlohmann/json.hpp>

#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Model/News.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

// The measured line heights of the time font (12) and of two title lines (14).
constexpr double kTimeLineHeight = 14.320312;
constexpr double kTwoTitleLines = 33.414062;

std::shared_ptr<ui::View> separator(const ui::Rect& frame) {
    auto line = std::make_shared<ui::View>(frame);
    line->setBackgroundColor(hexColor("#e7e7e7"));
    return line;
}

}  // namespace

WNNewsBaseCell::WNNewsBaseCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : WNBaseSelectCell(style, reuseIdentifier) {
    timeLabel_ = std::make_shared<ui::Label>();
    timeLabel_->setFont(ui::Font::systemFont(12));
    timeLabel_->setTextColor(hexColor("#a2a6b2"));
    timeLabel_->setBackgroundColor(ui::Color::clearColor());
    timeLabel_->setTextAlignment(ui::TextAlignment::Left);
    contentView()->addSubview(timeLabel_);
    lineLabel_ = separator({});
    rightLine_ = separator({});
    contentView()->addSubview(lineLabel_);
    contentView()->addSubview(rightLine_);
}

double WNNewsBaseCell::textCellHeight() {
    return ui::wScale(17) * 2 + ui::wScale(10) + kTimeLineHeight + kTwoTitleLines;
}

double WNNewsBaseCell::pictureCellHeight() { return ui::wScale(112) + ui::wScale(13) * 2; }

void WNNewsBaseCell::loadDataWithNews(const std::shared_ptr<News>& news) {
    if (!news) return;
    nameLabel()->setText(news->name());
    timeLabel_->setText(WNUtitiesMethod::formatterDateString(news->createTime(), "yyyyMMddHHmmss", "MM月dd日 HH:mm"));
}

void WNNewsBaseCell::selectRowAtIndexPath() {
    WNBaseSelectCell::selectRowAtIndexPath();
    timeLabel_->setTextColor(selectedColor());
}

void WNNewsBaseCell::deselectRowAtIndexPath() {
    WNBaseSelectCell::deselectRowAtIndexPath();
    timeLabel_->setTextColor(hexColor("#a2a6b2"));
}

WNNewsNormalTextCell::WNNewsNormalTextCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : WNNewsBaseCell(style, reuseIdentifier) {
    double left = ui::wScale(12), up = ui::wScale(17), width = ui::wScale(335);
    double titleHeight = 2 * nameLabel()->font().lineHeight();
    double timeHeight = timeLabel()->font().lineHeight();
    nameLabel()->setFrame({left, up, width, titleHeight});
    timeLabel()->setFrame({left, up + titleHeight + ui::wScale(10), width, timeHeight});
    double row = textCellHeight();
    lineLabel()->setFrame({left, row - ui::wScale(0.5), width, ui::hScale(0.5)});
    rightLine()->setFrame({ui::wScale(359) - ui::hScale(0.5), 0, ui::hScale(0.5), row});
}

WNNewsSmallImageCell::WNNewsSmallImageCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : WNNewsBaseCell(style, reuseIdentifier) {
    double left = ui::wScale(12), up = ui::wScale(13), pictureWidth = ui::wScale(200), pictureHeight = ui::wScale(112);
    double titleHeight = 3 * nameLabel()->font().lineHeight();
    double titleX = left + pictureWidth + ui::wScale(10);
    double titleWidth = ui::wScale(335) - pictureWidth - ui::wScale(10);
    pictureView()->setFrame({left, up, pictureWidth, pictureHeight});
    nameLabel()->setNumberOfLines(3);
    nameLabel()->setFrame({titleX, ui::wScale(23), titleWidth, titleHeight});
    timeLabel()->setFrame(
        {titleX, ui::wScale(23) + titleHeight + ui::wScale(10), titleWidth, timeLabel()->font().lineHeight()});
    double band = ui::hScale(20);
    durationView_ = std::make_shared<ui::ImageView>(
        WNUtitiesMethod::imageFromColor(WNUtitiesMethod::colorWithHexColorString("#000000", 0.5), 1, 1));
    durationView_->setFrame({0, pictureHeight - band, pictureWidth, band});
    pictureView()->addSubview(durationView_);
    iconView_ = std::make_shared<ui::ImageView>(ui::Image::named("news_ic_video_nor"));
    ui::Size icon = iconView_->sizeThatFits({0, 0});
    iconView_->setFrame({pictureWidth - ui::wScale(5) - icon.width, (band - icon.height) / 2, icon.width, icon.height});
    durationView_->addSubview(iconView_);
    double row = pictureCellHeight();
    lineLabel()->setFrame({left, row - ui::wScale(0.5), ui::wScale(335), ui::hScale(0.5)});
    rightLine()->setFrame({ui::wScale(359) - ui::hScale(0.5), 0, ui::hScale(0.5), row});
}

void WNNewsSmallImageCell::loadDataWithNews(const std::shared_ptr<News>& news) {
    WNNewsBaseCell::loadDataWithNews(news);
    if (!news) return;
    nlohmann::json urls = news->imageUrl();
    std::string url;
    if (urls.is_object()) {
        auto large = urls.find("960*540");
        auto small = urls.find("400*300");
        if (large != urls.end() && large->is_string() && !large->get<std::string>().empty())
            url = *large;
        else if (small != urls.end() && small->is_string())
            url = *small;
    }
    UIImageViewWNWebCache::wn_setImageWithURL(pictureView(), url, ui::Image::named("400x224"));
    durationView_->setHidden(news->newsType() != News::kVideoArticle);
}
