#include "QMMediaPlayerKit/Classes/UI/QMMediaTipsView.h"

#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Label.h"

QMMediaTipsView::QMMediaTipsView(long appearenceStyle, const std::string& text)
    : appearenceStyle_(appearenceStyle), tipsLabel_(std::make_shared<ui::Label>()) {
    layer().setCornerRadius(5);
    tipsLabel_->setBackgroundColor(ui::Color::clearColor());
    tipsLabel_->setTextColor(ui::Color::whiteColor());
    tipsLabel_->setTextAlignment(ui::TextAlignment::Center);
    tipsLabel_->setFont(ui::Font::systemFont(appearenceStyle == 1 ? 15 : 12));
    tipsLabel_->setText(text);
    addSubview(tipsLabel_);
}

void QMMediaTipsView::updateConstraints() {
    const bool hd = appearenceStyle_ == 1;
    auto self = shared_from_this();
    tipsLabel_->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.size().equalTo(hd ? ui::Size{180, 20} : ui::Size{150, 13});
        make.center().equalTo(self);
    });
}
