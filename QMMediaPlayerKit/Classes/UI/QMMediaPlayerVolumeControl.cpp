#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerVolumeControl.h"

#include <numbers>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaSessionVolume.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"

QMMediaPlayerVolumeControl::QMMediaPlayerVolumeControl(long appearenceStyle)
    : appearenceStyle_(appearenceStyle), slider_(std::make_shared<ui::Slider>()) {
    setBackgroundColor(ui::Color::clearColor());
    slider_->setMinimumValue(0);
    slider_->setMaximumValue(1);
    slider_->setMinimumTrackTintColor(QMMediaPlayerUtilities::colorWithHTMLColorMark("#29c4c6"));
    slider_->setMaximumTrackTintColor(QMMediaPlayerUtilities::colorWithHTMLColorMark("#b5b5b5", 0.6));
    slider_->setThumbImage(ui::Image::named("player_ic_point"));
    // Turned a three-quarter turn so that the maximum is at the top.
    slider_->setTransform(ui::AffineTransform::makeRotation(3 * std::numbers::pi / 2));
    slider_->setValue(QMMediaSessionVolume::sharedVolume().volume());
    addSubview(slider_);
}

std::string QMMediaPlayerVolumeControl::backdropImageName() const {
    return appearenceStyle_ == 0 ? "player_bg_sound" : "player_bg_sound_iPad";
}

void QMMediaPlayerVolumeControl::drawContent(ui::GraphicsContext& context) const {
    if (auto backdrop = ui::Image::named(backdropImageName())) context.drawImage(*backdrop, bounds(), tintColor());
}

void QMMediaPlayerVolumeControl::updateConstraints() {
    // The rotated slider is longer than the control is wide.
    const double sliderSpace = appearenceStyle_ == 0 ? -38 : -50;
    auto self = shared_from_this();
    slider_->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.left().equalTo(self).offset(sliderSpace);
        make.right().equalTo(self).offset(-sliderSpace);
        make.top().equalTo(self);
        make.bottom().equalTo(self).offset(-5);
    });
}
