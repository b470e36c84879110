#include "Classes/Live/WNLivePlayerNullView.h"

#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

constexpr const char* kPlaceholder = "2048x1536";

}  // namespace

WNLivePlayerNullView::WNLivePlayerNullView() {
    imageView_ = ui::make<ui::ImageView>();
    frontView_ = ui::make<ui::View>();
    frontView_->setBackgroundColor(ui::Color::blackColor());
    frontView_->setAlpha(0.7);
    tipLabel_ = ui::make<ui::Label>();
    tipLabel_->setText(kEndedText);
    tipLabel_->setTextColor(ui::Color::whiteColor());
    tipLabel_->setFont(ui::Font::named("PingFangSC-Light", 17));
    tipLabel_->setTextAlignment(ui::TextAlignment::Center);
    addSubview(imageView_);
    addSubview(frontView_);
    addSubview(tipLabel_);
}

void WNLivePlayerNullView::setImageWithString(const std::string& url) {
    auto placeholder = ui::Image::named(kPlaceholder);
    if (url.empty()) {
        imageView_->setImage(placeholder);
        return;
    }
    UIImageViewWNWebCache::wn_setImageWithURL(imageView_, url, placeholder);
}

void WNLivePlayerNullView::layoutSubviews() {
    ui::Rect all = bounds();
    imageView_->setFrame(all);
    frontView_->setFrame(all);
    tipLabel_->setFrame(all);
}
