#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerAirPlayBackGroundView.h"

#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

std::shared_ptr<ui::Label> makeCentredLabel(const std::string& text, double fontSize) {
    auto label = std::make_shared<ui::Label>();
    label->setText(text);
    label->setTextColor(ui::Color::whiteColor());
    label->setFont(ui::Font::systemFont(fontSize));
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

}  // namespace

QMMediaPlayerAirPlayBackGroundView::QMMediaPlayerAirPlayBackGroundView(const ui::Rect& frame)
    : ui::View(frame),
      airPlayIcon_(std::make_shared<ui::ImageView>()),
      airPlayTitleLabel_(makeCentredLabel("AirPlay", 12)),
      tipsLabel_(makeCentredLabel("此视频正在“Apple TV”上播放。", 10)) {
    setBackgroundColor(ui::Color::blackColor());
    setClipsToBounds(true);
    airPlayIcon_->setImage(ui::Image::named("player_bt_airplay_used"));
    addSubview(airPlayIcon_);
    addSubview(airPlayTitleLabel_);
    addSubview(tipsLabel_);
}

void QMMediaPlayerAirPlayBackGroundView::updateConstraints() {
    auto self = shared_from_this();
    auto place = [&](const std::shared_ptr<ui::View>& view, ui::Size size, double centreBelow) {
        view->remakeConstraints([&](ui::ConstraintMaker& make) {
            make.size().equalTo(size);
            make.centerX().equalTo(self);
            make.centerY().equalTo(self).offset(centreBelow);
        });
    };
    place(airPlayIcon_, {99, 75}, -24);
    place(airPlayTitleLabel_, {100, 13}, 25);
    place(tipsLabel_, {200, 11}, 40);
}
