#include "Classes/Helpers/Player/WNAutoPlayButtonView.h"

#include <cstdlib>

#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Model/NewsRichVideo.h"
#include "platform/foundation/Numbers.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

std::shared_ptr<WNAutoPlayButtonView> WNAutoPlayButtonView::buttonWithDelegate(
    const std::shared_ptr<WNAutoPlayButtonViewDelegate>& delegate) {
    auto cover = ui::make<WNAutoPlayButtonView>();
    cover->setDelegate(delegate);
    return cover;
}

WNAutoPlayButtonView::WNAutoPlayButtonView() {
    imageView_ = ui::make<ui::ImageView>();
    frontView_ = ui::make<ui::View>();
    frontView_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#000000"));
    frontView_->setAlpha(0.4);
    playButton_ = ui::make<ui::Button>(ui::ButtonType::Custom);
    playButton_->setImage(ui::Image::named("miniplayer_btn_firstplay"), ui::ControlState::Normal);
    playButton_->setImage(ui::Image::named("miniplayer_btn_firstplay_press"), ui::ControlState::Highlighted);
    playButton_->sizeToFit();
    playButton_->addTarget(
        this, [this](ui::Control&) { autoPlayBtnClick(); }, ui::ControlEvent::TouchUpInside);
    addSubview(imageView_);
    addSubview(frontView_);
    addSubview(playButton_);
}

WNAutoPlayButtonView::~WNAutoPlayButtonView() = default;

void WNAutoPlayButtonView::setVideo(std::shared_ptr<NewsRichVideo> video) {
    video_ = std::move(video);
    if (!video_) return;
    // The id's leading integer, held inside int's range (an article may carry any digits).
    setTag(foundation::clampedInteger<int>(std::strtoll(video_->data_vid.value_or("").c_str(), nullptr, 10)));
    UIImageViewWNWebCache::wn_setImageWithURL(imageView_, video_->imageUrl, ui::Image::named("2048x1536"));
}

void WNAutoPlayButtonView::setAlpha(double alpha) { frontView_->setAlpha(alpha); }

void WNAutoPlayButtonView::autoPlayBtnClick() {
    if (auto host = delegate_.lock()) host->autoplayButtonDidClick(*this);
}

void WNAutoPlayButtonView::layoutSubviews() {
    ui::View::layoutSubviews();
    ui::Rect whole = bounds();
    imageView_->setFrame(whole);
    frontView_->setFrame(whole);
    ui::Size button = playButton_->frame().size;
    playButton_->setOrigin({(whole.size.width - button.width) / 2, (whole.size.height - button.height) / 2});
}
