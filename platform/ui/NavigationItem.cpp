#include "platform/ui/NavigationItem.h"

namespace ui {

namespace {

std::vector<std::shared_ptr<BarButtonItem>> single(std::shared_ptr<BarButtonItem> item) {
    if (!item) return {};
    return {std::move(item)};
}

}  // namespace

std::shared_ptr<BarButtonItem> NavigationItem::leftBarButtonItem() const {
    return leftItems_.empty() ? nullptr : leftItems_.front();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) { leftItems_ = single(std::move(item)); }

std::shared_ptr<BarButtonItem> NavigationItem::rightBarButtonItem() const {
    return rightItems_.empty() ? nullptr : rightItems_.front();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    rightItems_ = single(std::move(item));
}

}  // namespace ui
