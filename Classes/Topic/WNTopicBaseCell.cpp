#include "Classes/Topic/WNTopicBaseCell.h"

#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Model/Topic.h"
#include "NetworkService/Model/Video.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

double w(double n) { return ui::wScale(n); }

// Thumbnails show videos 1, 3 and 4 of the topic (2 is left out).
constexpr int kThumbnailTags[3] = {1, 3, 4};

}  // namespace

WNTopicBaseCell::WNTopicBaseCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : WNBaseSelectCell(style, reuseIdentifier) {
    setBackgroundColor(ui::Color::clearColor());
    contentView()->setBackgroundColor(ui::Color::clearColor());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cellBackgroundView_ = std::make_shared<ui::View>(ui::Rect{w(9), w(9), w(359) - 2 * w(9), w(45 + 179 + 10)});
    cellBackgroundView_->setBackgroundColor(ui::Color::whiteColor());
    cellBackgroundView_->setClipsToBounds(true);
    cellBackgroundView_->layer().setCornerRadius(w(4));
    cellBackgroundView_->layer().setBorderWidth(w(2));
    cellBackgroundView_->layer().setBorderColor(ui::Color::clearColor());
    contentView()->addSubview(cellBackgroundView_);
    nameLabel()->removeFromSuperview();
    nameLabel()->setFrame({w(10), 0, w(320), w(45)});
    nameLabel()->setTextColor(ui::Color::rgb(51, 51, 51));
    cellBackgroundView_->addSubview(nameLabel());
    largePicture_ = addPictureButton({w(10), w(45), w(320), w(179)}, kLargePictureTag, largeImageView_);
    subtitleBackgroundView_ = std::make_shared<ui::View>(ui::Rect{0, w(179) - w(24), w(320), w(24)});
    subtitleBackgroundView_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("000000", 0.5));
    largeImageView_->addSubview(subtitleBackgroundView_);
    subtitleLabel_ = std::make_shared<ui::Label>(ui::Rect{w(8), 0, w(320) - w(8), w(24)});
    subtitleLabel_->setFont(ui::Font::systemFont(13));
    subtitleLabel_->setTextColor(ui::Color::whiteColor());
    subtitleLabel_->setTextAlignment(ui::TextAlignment::Left);
    subtitleBackgroundView_->addSubview(subtitleLabel_);
}

std::shared_ptr<ui::ImageView> WNTopicBaseCell::addPictureButton(const ui::Rect& frame, int tag,
                                                                 std::shared_ptr<ui::Button>& button) {
    button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    button->setFrame(frame);
    button->setClipsToBounds(true);
    button->layer().setCornerRadius(w(2));
    button->layer().setBorderWidth(w(2));
    button->layer().setBorderColor(ui::Color::clearColor());
    button->setTag(tag);
    button->addTarget(
        this,
        [this](ui::Control& sender) {
            if (auto target = delegate.lock()) target->imageViewClick(*this, sender.tag());
        },
        ui::ControlEvent::TouchUpInside);
    auto picture = std::make_shared<ui::ImageView>(ui::Rect{0, 0, frame.size.width, frame.size.height});
    picture->setUserInteractionEnabled(false);
    button->addSubview(picture);
    cellBackgroundView_->addSubview(button);
    return picture;
}

double WNTopicBaseCell::cellHeight() { return w(243); }

void WNTopicBaseCell::loadDataWithTopic(const std::shared_ptr<Topic>& topic) {
    if (!topic) return;
    nameLabel()->setText(topic->name());
    auto videos = topic->videos();
    // A reused card must not keep the previous topic's video title.
    subtitleLabel_->setText(videos.empty() ? std::string() : videos.front()->name());
    subtitleBackgroundView_->setHidden(videos.empty());
    UIImageViewWNWebCache::wn_setImageWithURL(largePicture_, topic->pictureUrl(), ui::Image::named("670x376"));
}

void WNTopicBaseCell::selectRowAtIndexPath() {
    nameLabel()->setTextColor(hexColor("#00cfd1"));
    cellBackgroundView_->layer().setBorderColor(hexColor("#00cfd1"));
}

void WNTopicBaseCell::deselectRowAtIndexPath() {
    nameLabel()->setTextColor(ui::Color::rgb(54, 54, 54));
    cellBackgroundView_->layer().setBorderColor(ui::Color::clearColor());
}

WNTopicImagesCell::WNTopicImagesCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : WNTopicBaseCell(style, reuseIdentifier) {
    ui::Rect card = cellBackgroundView_->frame();
    card.size.height = w(9 + 45 + 179 + 5 + 78 + 10 - 9);
    cellBackgroundView_->setFrame(card);
    double top = w(45) + w(179) + w(5);
    for (size_t i = 0; i < 3; ++i) {
        double x = w(10) + static_cast<double>(i) * (w(104) + w(4));
        thumbnails_[i] = addPictureButton({x, top, w(104), w(78)}, kThumbnailTags[i], buttons_[i]);
    }
}

double WNTopicImagesCell::cellHeight() { return w(326); }

void WNTopicImagesCell::loadDataWithTopic(const std::shared_ptr<Topic>& topic) {
    WNTopicBaseCell::loadDataWithTopic(topic);
    if (!topic) return;
    auto videos = topic->videos();
    for (size_t i = 0; i < 3; ++i) {
        auto position = static_cast<size_t>(kThumbnailTags[i]);
        std::string url = position < videos.size() ? videos[position]->thumbnailUrl() : std::string();
        UIImageViewWNWebCache::wn_setImageWithURL(thumbnails_[i], url, ui::Image::named("322x234"));
    }
}
