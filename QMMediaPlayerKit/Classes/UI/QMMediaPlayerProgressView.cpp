#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerProgressView.h"

#include <cmath>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"

namespace {

constexpr double kOneHour = 3600;

std::shared_ptr<ui::Label> makeTimeLabel(bool compact, const char* colour, ui::TextAlignment alignment) {
    auto label = std::make_shared<ui::Label>();
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(ui::Font{"Helvetica", compact ? 12.0 : 14.0});
    label->setTextColor(htmlColor(colour));
    label->setTextAlignment(alignment);
    return label;
}

}  // namespace

QMMediaPlayerProgressView::QMMediaPlayerProgressView(long appearenceStyle)
    : appearenceStyle_(appearenceStyle),
      pendingTimeLabel_(makeTimeLabel(appearenceStyle == 0, "#29c4c6", ui::TextAlignment::Right)),
      durationLabel_(makeTimeLabel(appearenceStyle == 0, "#999999", ui::TextAlignment::Left)),
      directionImageView_(std::make_shared<ui::ImageView>()),
      progressSlider_(std::make_shared<ui::Slider>()) {
    setBackgroundColor(htmlColor("#000000", 0.7));
    layer().setCornerRadius(appearenceStyle == 1 ? 4 : 2);
    progressSlider_->setMinimumValue(0);
    progressSlider_->setMaximumValue(1);
    progressSlider_->setValue(0);
    progressSlider_->setContinuous(true);
    progressSlider_->setEnabled(true);
    progressSlider_->setMaximumTrackTintColor(htmlColor("#b5b5b5", 0.6));
    progressSlider_->setMinimumTrackTintColor(htmlColor("#29c4c6"));
    progressSlider_->setThumbImage(QMMediaPlayerUtilities::imageWithColor(ui::Color::clearColor()));
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{directionImageView_, pendingTimeLabel_,
                                                                             durationLabel_, progressSlider_}) {
        addSubview(view);
    }
}

void QMMediaPlayerProgressView::updatePendTimeLabel(double targetSeconds, double totalSeconds) {
    auto text = totalSeconds >= kOneHour ? QMMediaPlayerUtilities::translateToHHMMSSText
                                         : QMMediaPlayerUtilities::translateToMMSSText;
    pendingTimeLabel_->setText(text(targetSeconds));
    durationLabel_->setText("/" + text(totalSeconds));
    // Before the duration is known the ratio has no meaning: show the start.
    const double ratio = totalSeconds > 0 && std::isfinite(totalSeconds) ? targetSeconds / totalSeconds : 0;
    progressSlider_->setValue(std::isfinite(ratio) ? ratio : 0);
}

void QMMediaPlayerProgressView::updateDirectionImageViewWithType(unsigned direction) {
    directionImageView_->setImage(ui::Image::named(direction == 1 ? "player_ic_backward" : "player_ic_forward"));
}

void QMMediaPlayerProgressView::updateConstraints() {
    const bool compact = appearenceStyle_ == 0;
    const double labelWidth = compact ? 72.5 : 100;
    auto self = shared_from_this();
    directionImageView_->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.size().equalTo(ui::Size{25, 25});
        make.centerX().equalTo(self);
        make.centerY().equalTo(self).offset(compact ? -25 : -30);
    });
    pendingTimeLabel_->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.width().equalTo(labelWidth);
        make.right().equalTo(ui::centerXOf(self));
        make.top().equalTo(ui::centerYOf(self)).offset(10);
    });
    durationLabel_->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.width().equalTo(labelWidth);
        make.left().equalTo(ui::centerXOf(self));
        make.top().equalTo(ui::centerYOf(self)).offset(10);
    });
    progressSlider_->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.width().equalTo(compact ? 100 : 120);
        make.centerX().equalTo(self);
        make.centerY().equalTo(self).offset(compact ? 35 : 40);
    });
}
