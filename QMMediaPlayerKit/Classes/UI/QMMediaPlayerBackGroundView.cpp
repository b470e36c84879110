#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerBackGroundView.h"

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaIndicatorView.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Label.h"

QMMediaPlayerBackGroundView::QMMediaPlayerBackGroundView(long appearenceStyle)
    : appearenceStyle_(appearenceStyle),
      tipsLabel_(std::make_shared<ui::Label>()),
      activityIndicatorView_(std::make_shared<QMMediaIndicatorView>()) {
    const bool compact = appearenceStyle == 0;
    setBackgroundColor(ui::Color::blackColor());
    setClipsToBounds(true);
    tipsLabel_->setText(kConnectingText);
    tipsLabel_->setTextAlignment(ui::TextAlignment::Left);
    tipsLabel_->setTextColor(ui::Color::whiteColor());
    tipsLabel_->setFont(ui::Font::systemFont(compact ? 12 : 15));
    addSubview(tipsLabel_);
    activityIndicatorView_->setTintColor(QMMediaPlayerUtilities::colorWithHTMLColorMark("#29c4c6"));
    activityIndicatorView_->setHidesWhenStopped(false);
    activityIndicatorView_->startAnimating();
    addSubview(activityIndicatorView_);
}

void QMMediaPlayerBackGroundView::updateTipsLabelTitle(const std::string& text) {
    std::weak_ptr<ui::View> weakSelf = weak_from_this();
    foundation::dispatchMain([weakSelf, text] {
        auto self = std::static_pointer_cast<QMMediaPlayerBackGroundView>(weakSelf.lock());
        if (self) self->tipsLabel_->setText(text);
    });
}

void QMMediaPlayerBackGroundView::updateConstraints() {
    const bool compact = appearenceStyle_ == 0;
    auto self = shared_from_this();
    tipsLabel_->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.size().equalTo(compact ? ui::Size{100, 12} : ui::Size{120, 15});
        make.centerY().equalTo(self);
        make.centerX().equalTo(self).offset(compact ? 15 : 20);
    });
    activityIndicatorView_->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.size().equalTo(compact ? ui::Size{15, 15} : ui::Size{20, 20});
        make.centerY().equalTo(self);
        make.centerX().equalTo(self).offset(compact ? -50 : -60);
    });
}
