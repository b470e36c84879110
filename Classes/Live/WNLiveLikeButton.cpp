#include "Classes/Live/WNLiveLikeButton.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Live/WNLiveShadowLabel.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"

namespace {

constexpr const char* kPercentSign = "%";

ui::Font numberFont() { return ui::Font::systemFont(24); }
ui::Font signFont() { return ui::Font::systemFont(15); }
// The icon's distance from the pad's outer edge.
double iconInset() { return ui::wScale(5); }

}  // namespace

WNLiveLikeButton::WNLiveLikeButton(bool isLeft) : ui::Button(ui::ButtonType::Custom), isLeft_(isLeft) {
    initSideImages();
    initPercentLabel();
}

WNLiveLikeButton::~WNLiveLikeButton() = default;

void WNLiveLikeButton::initSideImages() {
    auto pad = ui::Image::named("live_image_suportbg")->withRenderingMode(ui::ImageRenderingMode::AlwaysOriginal);
    padSize_ = pad->size();
    setBackgroundImage(pad, ui::ControlState::Normal);
    const char* side = isLeft_ ? "left" : "right";
    setImage(ui::Image::named(std::string("live_btn_support_") + side), ui::ControlState::Normal);
    setImage(ui::Image::named(std::string("live_btn_support_") + side + "_press"), ui::ControlState::Selected);
    titleLabel()->setFont(numberFont());
    WNLiveShadowLabel::applyShadow(titleLabel()->layer());
}

void WNLiveLikeButton::initPercentLabel() {
    percentLabel_ = ui::make<ui::Label>();
    percentLabel_->setFont(signFont());
    percentLabel_->setTextColor(WNUtitiesMethod::colorWithHexColorString("#f7f7f7"));
    percentLabel_->setText(kPercentSign);
    WNLiveShadowLabel::applyShadow(percentLabel_->layer());
    addSubview(percentLabel_);
}

void WNLiveLikeButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    // The pad picture is drawn over the whole button, so that is the pad the
    // number must sit in; the picture's own size serves only before the
    // button has one.
    ui::Size pad = bounds().size.width > 0 && bounds().size.height > 0 ? bounds().size : padSize_;
    ui::Size icon = ui::Image::named("live_btn_support_right_press")->size();
    ui::Size title = ui::TextMeasurer::measure(currentTitle(), numberFont());
    ui::Size sign = ui::TextMeasurer::measure(kPercentSign, signFont());
    // Half the room left beside the icon once the number and sign are in.
    double spare = (pad.width - icon.width - iconInset() - (title.width + sign.width)) / 2;
    double iconTop = (pad.height - icon.height) / 2, titleTop = (pad.height - title.height) / 2;
    double iconX, titleX;
    if (isLeft_) {
        iconX = iconInset();
        titleX = iconX + icon.width + spare;
    } else {
        titleX = spare;
        iconX = titleX + title.width + sign.width + spare;
    }
    imageView()->setFrame({iconX, iconTop, icon.width, icon.height});
    titleLabel()->setFrame({titleX, titleTop, title.width, title.height});
    percentLabel_->setFrame({titleX + title.width, titleTop + ui::hScale(2), sign.width, sign.height});
}
