#include "Classes/Chat/WNChatLoginAlertView.h"

#include "Classes/Chat/WNChatMeasures.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

using chatmeasures::H;
using chatmeasures::W;

WNChatLoginAlertView::WNChatLoginAlertView(const ui::Rect& frame)
    : ui::View(frame), loginButton_(std::make_shared<ui::Button>()), titleLabel_(std::make_shared<ui::Label>()) {
    titleLabel_->setFont(ui::Font::systemFont(14));
    titleLabel_->setText("请登录后进入聊天室");
    titleLabel_->setTextColor(ui::Color::whiteColor());
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    loginButton_->titleLabel()->setFont(ui::Font::systemFont(14));
    loginButton_->setTitle("登录");
    loginButton_->setTitleColor(ui::Color::whiteColor());
    loginButton_->setBackgroundImage(
        WNUtitiesMethod::imageFromColor(WNUtitiesMethod::colorWithHexColorString("#00dadd"), 10, 10));
    loginButton_->setBackgroundImage(
        WNUtitiesMethod::imageFromColor(WNUtitiesMethod::colorWithHexColorString("#00cfd1"), 10, 10),
        ui::ControlState::Highlighted);
    loginButton_->layer().setMasksToBounds(true);
    loginButton_->layer().setCornerRadius(4);
    setBackgroundColor(ui::Color::blackColor().withAlpha(0.8));
    addSubview(titleLabel_);
    addSubview(loginButton_);
}

void WNChatLoginAlertView::layoutSubviews() {
    ui::View::layoutSubviews();
    const ui::Size size = bounds().size;
    const double titleHeight = W(14);
    titleLabel_->setFrame({0, size.height / 2 - H(20) - titleHeight, size.width, titleHeight});
    loginButton_->setFrame({(size.width - W(105)) / 2, titleLabel_->frame().maxY() + H(18), W(105), H(36)});
}
