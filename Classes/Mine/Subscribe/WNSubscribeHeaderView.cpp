#include "Classes/Mine/Subscribe/WNSubscribeHeaderView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

WNSubscribeHeaderView::WNSubscribeHeaderView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::rgb(38, 100, 149));
    double width = frame.size.width, height = frame.size.height;
    titleLabel = std::make_shared<ui::Label>(ui::Rect{(width - 200) / 2, 0, 200, height});
    titleLabel->setTextAlignment(ui::TextAlignment::Center);
    titleLabel->setTextColor(ui::Color::whiteColor());
    titleLabel->setText("我的赛事");
    addSubview(titleLabel);
    editButton = std::make_shared<ui::Button>(ui::Rect{width - 23 - 50, (height - 40) / 2, 50, 40});
    editButton->setTitle("编辑");
    editButton->setTitle("完成", ui::ControlState::Selected);
    editButton->setTitleColor(ui::Color::whiteColor());
    editButton->titleLabel()->setFont(ui::Font::systemFont(15));
    editButton->setHidden(true);
    addSubview(editButton);
}

void WNSubscribeHeaderView::setIsMineItem(bool mine) {
    isMineItem_ = mine;
    titleLabel->setText(mine ? "我的赛事" : "关注赛事");
}
