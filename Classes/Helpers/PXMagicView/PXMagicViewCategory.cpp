// How the paging container drives its category bar: items, the slider, the
// bar's scroll position and the title colours while pages change.
#include <algorithm>
#include <cmath>

#include "Classes/Helpers/PXMagicView/PXCategoryBar.h"
#include "Classes/Helpers/PXMagicView/PXContentView.h"
#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewDataSource.h"
#include "platform/ui/Button.h"

std::shared_ptr<ui::Button> PXMagicView::categoryBarCategoryItemForIndex(PXCategoryBar&, size_t index) {
    if (!dataSource_) return nullptr;
    auto item = dataSource_->magicViewCategoryItemForIndex(*this, index);
    if (!item) return nullptr;
    if (index < catNames_.size()) item->setTitle(catNames_[index], ui::ControlState::Normal);
    captureItemColors(*item);
    return item;
}

// The first item supplied fixes the colours the titles blend between.
void PXMagicView::captureItemColors(ui::Button& item) {
    if (normalPXColor_.isZero()) {
        normalColor_ = item.titleColorForState(ui::ControlState::Normal);
        normalPXColor_ = changeToPXColor(normalColor_);
    }
    if (selectedPXColor_.isZero()) {
        selectedColor_ = item.titleColorForState(ui::ControlState::Selected);
        selectedPXColor_ = changeToPXColor(selectedColor_);
    }
}

// The frame of item index, the index limited to the items there are.
ui::Rect PXMagicView::itemFrame(long index) const {
    long last = static_cast<long>(categoryBar_->frameCount()) - 1;
    return categoryBar_->itemFrameWithIndex(static_cast<size_t>(std::clamp(index, 0L, std::max(last, 0L))));
}

void PXMagicView::updateCategoryBar() {
    ui::Rect current = itemFrame(currentIndex_);
    ui::Rect slider = sliderView_->frame();
    if (sliderWidth_ == 0) {
        slider.origin.x = current.origin.x;
        slider.size.width = current.size.width;
    } else {
        slider.origin.x = current.origin.x + (current.size.width - sliderWidth_) / 2;
        slider.size.width = sliderWidth_;
    }
    sliderView_->setFrame(slider);
    categoryBar_->setContentOffset({categoryBarOffsetFor(currentIndex_), 0});
}

// The bar's offset that keeps the selected title and previewItems titles
// beyond it (in the direction of travel) in view.
double PXMagicView::categoryBarOffsetFor(long index) const {
    double width = categoryBar_->frame().size.width;
    double x0 = categoryBar_->contentOffset().x;
    long preview = static_cast<long>(previewItems_);
    ui::Rect current = itemFrame(index);
    long lookAhead;
    if (current.maxX() < x0)
        lookAhead = index - preview;
    else if (current.maxX() > x0 + width)
        lookAhead = index + preview;
    else if (current.maxX() == x0 + width)
        lookAhead = index + preview;
    else
        lookAhead = previousIndex_ > index ? index - preview : index + preview;
    ui::Rect ahead = itemFrame(lookAhead);
    double offset = x0;
    if (ahead.maxX() >= x0 + width)
        offset = ahead.maxX() - width;
    else if (ahead.origin.x < x0)
        offset = ahead.origin.x;
    long last = static_cast<long>(catNames_.size()) - 1;
    double contentWidth = categoryBar_->contentSize().width;
    if (index == 0)
        offset = 0;
    else if (index == last && contentWidth > width)
        offset = contentWidth - width;
    return offset;
}

void PXMagicView::updateCategoryBarWhenUserScrolled() {
    ui::View::animate(kSwitchDuration, [this] {
        categoryBar_->updateSelectedItem();
        updateCategoryBar();
    });
}

void PXMagicView::updateItemStateForDefaultStyle() {
    if (auto item = categoryBar_->itemWithIndex(static_cast<size_t>(currentIndex_))) {
        item->setTitleColor(normalColor_, ui::ControlState::Normal);
    }
    if (auto previous = categoryBar_->selectedItem())
        previous->setTitleColor(selectedColor_, ui::ControlState::Selected);
    categoryBar_->updateSelectedItem();
}

void PXMagicView::graduallyChangeColor() {
    if (normalPXColor_.isZero() && selectedPXColor_.isZero()) return;
    double width = pageWidth();
    if (width <= 0) return;
    double progress = contentView_->contentOffset().x / width - static_cast<double>(currentIndex_);
    double share = std::fabs(progress);
    auto current = categoryBar_->itemWithIndex(static_cast<size_t>(currentIndex_));
    auto incoming = nextIndex_ >= 0 ? categoryBar_->itemWithIndex(static_cast<size_t>(nextIndex_)) : nullptr;
    if (incoming) incoming->setTitleColor(compositeColor(normalPXColor_, selectedPXColor_, share));
    if (current)
        current->setTitleColor(compositeColor(selectedPXColor_, normalPXColor_, share), ui::ControlState::Selected);
    moveSliderWhileScrolling(progress, itemFrame(currentIndex_), itemFrame(nextIndex_));
}

void PXMagicView::moveSliderWhileScrolling(double progress, const ui::Rect& current, const ui::Rect& incoming) {
    double share = std::fabs(progress);
    ui::Rect slider = sliderView_->frame();
    if (sliderWidth_ == 0) {
        slider.origin.x = current.origin.x + progress * (progress > 0 ? current.size.width : incoming.size.width);
        slider.size.width = current.size.width - share * (current.size.width - incoming.size.width);
        sliderView_->setFrame(slider);
        return;
    }
    double centreX = current.midX() + share * (incoming.midX() - current.midX());
    sliderView_->setCenter({centreX, sliderView_->center().y});
}

void PXMagicView::resetCategoryItemColor() {
    if (auto item = categoryBar_->itemWithIndex(static_cast<size_t>(currentIndex_))) {
        item->setTitleColor(selectedColor_, ui::ControlState::Selected);
    }
    if (nextIndex_ < 0) return;
    if (auto item = categoryBar_->itemWithIndex(static_cast<size_t>(nextIndex_))) {
        item->setTitleColor(normalColor_, ui::ControlState::Normal);
    }
}
