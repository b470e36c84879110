#include "Classes/Helpers/PXMagicView/PXCategoryBar.h"

#include "Classes/Helpers/PXMagicView/PXCagetoryBarDelegate.h"
#include "Classes/Helpers/PXMagicView/PXCategoryBarDatasource.h"
#include "Classes/Helpers/PXMagicView/PXScrollViewMagic.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextMeasurer.h"

PXCategoryBar::PXCategoryBar(const ui::Rect& frame) : ui::ScrollView(frame) {}

void PXCategoryBar::setItemBorder(double border) {
    itemBorder_ = border;
    if (!catNames_.empty()) resetFrames();
}

void PXCategoryBar::reloadData() {
    resetCacheData();
    resetFrames();
    setNeedsLayout();
    layoutIfNeeded();
}

void PXCategoryBar::resetCacheData() {
    auto shown = visibleDict_;
    for (auto& [index, item] : shown) moveItemToPool(index);
    visibleDict_.clear();
}

void PXCategoryBar::moveItemToPool(size_t index) {
    auto item = visibleDict_[index];
    visibleDict_.erase(index);
    setItemSelected(*item, false);
    item->removeFromSuperview();
    cacheSet_.push_back(item);
}

// ---- frames

void PXCategoryBar::resetFrames() {
    frameList_.clear();
    if (catNames_.empty()) return;
    std::shared_ptr<ui::Button> fontItem;
    if (!itemFont_) {
        fontItem = createItemWithIndex(currentIndex_);
        if (fontItem) itemFont_ = fontItem->titleLabel()->font();
    }
    computeFrames();
    setContentSize({frameList_.back().maxX() + navigationInset_.right, 0});
    if (fontItem && currentIndex_ < frameList_.size()) fontItem->setFrame(frameList_[currentIndex_]);
}

void PXCategoryBar::computeFrames() {
    const ui::EdgeInsets& inset = navigationInset_;
    double height = bounds().size.height - (inset.top + inset.bottom);
    double x = inset.left;
    for (double width : itemWidths()) {
        frameList_.push_back({x, inset.top, width, height});
        x += width;
    }
}

std::vector<double> PXCategoryBar::itemWidths() const {
    size_t count = catNames_.size();
    if (autoResizing_ || layoutStyle_ == PXLayoutStyleAutoDivide) {
        double width = (bounds().size.width - navigationInset_.left - navigationInset_.right) / count;
        return std::vector<double>(count, width);
    }
    if (layoutStyle_ == PXLayoutStyleCustom) return std::vector<double>(count, itemWidth_);
    ui::Font font = itemFont_.value_or(ui::Font::systemFont(18));
    std::vector<double> widths;
    for (auto& name : catNames_) widths.push_back(ui::TextMeasurer::width(name, font) + itemBorder_);
    return widths;
}

ui::Rect PXCategoryBar::itemFrameWithIndex(size_t index) const {
    return index < frameList_.size() ? frameList_[index] : ui::Rect{};
}

// ---- items

std::shared_ptr<ui::Button> PXCategoryBar::dequeueReusableCatItemWithIdentifier(const std::string& identifier) {
    identifier_ = identifier;
    if (cacheSet_.empty()) return nullptr;
    auto item = std::move(cacheSet_.back());
    cacheSet_.pop_back();
    return item;
}

std::shared_ptr<ui::Button> PXCategoryBar::itemWithIndex(size_t index) const {
    auto it = visibleDict_.find(index);
    return it == visibleDict_.end() ? nullptr : it->second;
}

std::shared_ptr<ui::Button> PXCategoryBar::createItemWithIndex(size_t index) { return itemWithIndex(index, true); }

std::shared_ptr<ui::Button> PXCategoryBar::itemWithIndex(size_t index, bool autoCreateForNil) {
    if (index >= catNames_.size()) return nullptr;
    auto item = itemWithIndex(index);
    if (!item && autoCreateForNil) item = loadItemAtIndex(index);
    return item;
}

std::shared_ptr<ui::Button> PXCategoryBar::loadItemAtIndex(size_t index) {
    auto item = datasource_ ? datasource_->categoryBarCategoryItemForIndex(*this, index) : nullptr;
    if (!item) return nullptr;
    std::weak_ptr<ui::View> weakBar = weak_from_this();
    item->removeTarget(this, ui::ControlEvent::TouchUpInside);
    item->addTarget(
        this,
        [weakBar](ui::Control& sender) {
            if (auto bar = std::static_pointer_cast<PXCategoryBar>(weakBar.lock())) bar->catItemClick(sender);
        },
        ui::ControlEvent::TouchUpInside);
    item->setTag(static_cast<int>(index) + kItemTagBase);
    if (index < frameList_.size()) item->setFrame(frameList_[index]);
    setItemSelected(*item, false);
    addSubview(item);
    visibleDict_[index] = item;
    return item;
}

void PXCategoryBar::updateSelectedItem() {
    if (selectedItem_) setItemSelected(*selectedItem_, false);
    selectedItem_ = itemWithIndex(currentIndex_);
    if (selectedItem_) setItemSelected(*selectedItem_, true);
}

void PXCategoryBar::catItemClick(ui::Control& item) {
    if (item.tag() < kItemTagBase) return;
    if (catDelegate_) catDelegate_->categoryBarDidSelectedItemAtIndex(*this, item.tag() - kItemTagBase);
}

// ---- layout

// Changing a button's state makes its superview lay out again, so an item
// keeps a state it already has.
void PXCategoryBar::setItemSelected(ui::Button& item, bool selected) {
    if (item.isSelected() != selected) item.setSelected(selected);
}

void PXCategoryBar::layoutSubviews() {
    ui::ScrollView::layoutSubviews();
    auto shown = visibleDict_;
    for (auto& [index, item] : shown) {
        if (index != currentIndex_) setItemSelected(*item, false);
        if (index < frameList_.size() && isNeedDisplayWithFrame(*this, frameList_[index])) {
            item->setFrame(frameList_[index]);
        } else {
            moveItemToPool(index);
        }
    }
    for (size_t i = 0; i < frameList_.size() && i < catNames_.size(); ++i) {
        if (!visibleDict_.count(i) && isNeedDisplayWithFrame(*this, frameList_[i])) loadItemAtIndex(i);
    }
    selectedItem_ = itemWithIndex(currentIndex_);
    if (selectedItem_) setItemSelected(*selectedItem_, true);
}
