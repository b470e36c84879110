#include "Classes/Mine/Subscribe/WNSubscribeCell.h"

#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "NetworkService/Model/MenuItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

WNSubscribeCell::WNSubscribeCell() : ui::View(ui::Rect{0, 0, 92, 92}) {
    contentView = std::make_shared<ui::View>(bounds());
    addSubview(contentView);
    borderView = std::make_shared<ui::View>(bounds());
    borderView->setBackgroundColor(ui::Color::whiteColor());
    borderView->layer().setCornerRadius(4);
    borderView->layer().setBorderWidth(0.5);
    borderView->layer().setBorderColor(ui::Color::hex("#d2d2d2"));
    contentView->addSubview(borderView);
    iconView = std::make_shared<ui::ImageView>();
    contentView->addSubview(iconView);
    titleLabel = std::make_shared<ui::Label>();
    titleLabel->setTextAlignment(ui::TextAlignment::Center);
    titleLabel->setTextColor(ui::Color::hex("#363636"));
    titleLabel->setFont(ui::Font::systemFont(12));
    titleLabel->setNumberOfLines(2);
    contentView->addSubview(titleLabel);
    subscribeButton = std::make_shared<ui::Button>(ui::Rect{0, 0, 40, 40});
    subscribeButton->setImageEdgeInsets({10, 10, 10, 10});
    subscribeButton->setHidden(true);
    contentView->addSubview(subscribeButton);
}

void WNSubscribeCell::setMenuItem(std::shared_ptr<MenuItem> item) {
    menuItem_ = std::move(item);
    if (!menuItem_) return;
    titleLabel->setText(menuItem_->name());
    UIImageViewWNWebCache::wn_setImageWithURL(iconView, menuItem_->imageUrl(), ui::Image::named("live_subscribe_logo"));
    bool followed = menuItem_->isFavorated();
    borderView->layer().setBorderWidth(followed ? 1 : 0.5);
    borderView->layer().setBorderColor(ui::Color::hex(followed ? "#00cfd1" : "#d2d2d2"));
    updateBadge();
}

void WNSubscribeCell::updateEditState(bool editing, bool mineItem) {
    isEditing_ = editing;
    isMineItem_ = mineItem;
    updateBadge();
}

void WNSubscribeCell::updateBadge() {
    if (isMineItem_) {
        subscribeButton->setImage(ui::Image::named("live_subscribe_cancel"));
        subscribeButton->setHidden(!isEditing_);
        return;
    }
    subscribeButton->setImage(ui::Image::named("live_subscribe_choose"));
    subscribeButton->setHidden(!(menuItem_ && menuItem_->isFavorated()));
}

std::shared_ptr<WNSubscribeCell> WNSubscribeCell::copy() const {
    auto tile = std::make_shared<WNSubscribeCell>();
    tile->setFrame(frame());
    tile->setMenuItem(menuItem_);
    tile->updateEditState(isEditing_, isMineItem_);
    return tile;
}

void WNSubscribeCell::layoutSubviews() {
    ui::View::layoutSubviews();
    ui::Size size = bounds().size;
    contentView->setFrame(bounds());
    borderView->setFrame(contentView->bounds());
    iconView->setFrame({(size.width - 45) / 2, 7, 45, 45});
    titleLabel->setFrame({0, 7 + 45 + 7, size.width, size.height - (7 + 45 + 7)});
    subscribeButton->setCenter({size.width - 5, 5});
}

ui::View* WNSubscribeCell::hitTest(ui::Point point) {
    if (!isHidden() && !subscribeButton->isHidden()) {
        ui::Point inBadge = subscribeButton->convertPointFrom(point, this);
        if (subscribeButton->pointInside(inBadge)) return subscribeButton.get();
    }
    return ui::View::hitTest(point);
}
