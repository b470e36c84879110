#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerMaskView.h"

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

QMMediaPlayerMaskView::QMMediaPlayerMaskView()
    : replayButton_(std::make_shared<ui::Button>()), backButton_(std::make_shared<ui::Button>()) {
    setBackgroundColor(QMMediaPlayerUtilities::colorWithHTMLColorMark("#000000", 0.75));

    replayButton_->setTitle("重播");
    replayButton_->titleLabel()->setFont(ui::Font::systemFont(14));
    replayButton_->setTitleColor(QMMediaPlayerUtilities::colorWithHTMLColorMark("#ffffff"));
    replayButton_->setTitleColor(QMMediaPlayerUtilities::colorWithHTMLColorMark("#00cfd1"),
                                 ui::ControlState::Highlighted);
    replayButton_->setImage(ui::Image::named("ic_replay_normal"));
    replayButton_->setImage(ui::Image::named("ic_replay_click"), ui::ControlState::Highlighted);
    replayButton_->setImageEdgeInsets({0, -14, 0, 0});
    replayButton_->addTarget(
        this, [this](ui::Control&) { replay(); }, ui::ControlEvent::TouchUpInside);
    addSubview(replayButton_);

    backButton_->setBackgroundImage(ui::Image::named("miniplayer_bt_back_nor"));
    backButton_->setBackgroundImage(ui::Image::named("miniplayer_bt_back_press"), ui::ControlState::Highlighted);
    backButton_->setHidden(true);
    backButton_->addTarget(
        this, [this](ui::Control&) { backButtonAction(); }, ui::ControlEvent::TouchUpInside);
    addSubview(backButton_);
}

void QMMediaPlayerMaskView::setFullScreen(bool fullScreen) {
    fullScreen_ = fullScreen;
    setNeedsUpdateConstraints();
}

void QMMediaPlayerMaskView::replay() {
    if (replayBlock) replayBlock();
}

void QMMediaPlayerMaskView::backButtonAction() {
    if (backBlock) backBlock();
}

void QMMediaPlayerMaskView::updateConstraints() {
    auto self = shared_from_this();
    replayButton_->remakeConstraints([&](ui::ConstraintMaker& make) { make.center().equalTo(self); });
    backButton_->setHidden(!fullScreen_);
    backButton_->remakeConstraints([&](ui::ConstraintMaker& make) {
        if (!fullScreen_) return;
        make.left().equalTo(self).offset(kBackButtonInset);
        make.top().equalTo(self).offset(kBackButtonInset);
    });
}
