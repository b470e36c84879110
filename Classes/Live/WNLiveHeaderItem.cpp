#include "Classes/Live/WNLiveHeaderItem.h"

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace {

ui::Color grey(double level) { return ui::Color::withWhite(level / 255); }

}  // namespace

std::shared_ptr<WNLiveHeaderItem> WNLiveHeaderItem::buttonWithType(ui::ButtonType type, bool haveArrow) {
    auto item = ui::make<WNLiveHeaderItem>(type);
    if (haveArrow)
        item->addArrow();
    else
        item->addLine();
    return item;
}

void WNLiveHeaderItem::addLine() {
    leftLine_ = ui::make<ui::View>();
    rightLine_ = ui::make<ui::View>();
    bottomLine_ = ui::make<ui::View>();
    for (const auto& line : {leftLine_, rightLine_, bottomLine_}) {
        line->setBackgroundColor(grey(231));
        addSubview(line);
    }
    setBackgroundColor(ui::Color::whiteColor());
}

void WNLiveHeaderItem::addArrow() {
    arrowImage_ = ui::make<ui::ImageView>(ui::Image::named(kArrowImage));
    arrowImage_->sizeToFit();
    arrowImage_->setHidden(true);
    addSubview(arrowImage_);
}

void WNLiveHeaderItem::setSelected(bool selected) {
    ui::Button::setSelected(selected);
    if (arrowImage_) {
        arrowImage_->setHidden(!selected);
        return;
    }
    if (!bottomLine_) return;
    setBackgroundColor(selected ? ui::Color::whiteColor() : grey(250));
    bottomLine_->setHidden(selected);
    leftLine_->setHidden(!selected);
    rightLine_->setHidden(!selected);
}

void WNLiveHeaderItem::updateConstraints() {
    placeDecorations();
    ui::Button::updateConstraints();
}

void WNLiveHeaderItem::layoutSubviews() {
    ui::Button::layoutSubviews();
    placeDecorations();
}

void WNLiveHeaderItem::placeDecorations() {
    double width = bounds().width();
    double height = bounds().height();
    if (arrowImage_) {
        ui::Size mark = arrowImage_->image() ? arrowImage_->image()->size() : ui::Size{};
        arrowImage_->setFrame({(width - mark.width) / 2, height - mark.height, mark.width, mark.height});
    }
    if (bottomLine_) {
        bottomLine_->setFrame({0, height - kLineWidth, width, kLineWidth});
        leftLine_->setFrame({0, 0, kLineWidth, height});
        rightLine_->setFrame({width - kLineWidth, 0, kLineWidth, height});
    }
}
