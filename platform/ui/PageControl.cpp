#include "platform/ui/PageControl.h"

#include <algorithm>

#include "platform/ui/Touch.h"

namespace ui {

void PageControl::setNumberOfPages(int pages) {
    numberOfPages_ = std::max(pages, 0);
    setCurrentPage(currentPage_);
    updateVisibility();
    invalidateIntrinsicContentSize();
}

void PageControl::setCurrentPage(int page) {
    currentPage_ = std::clamp(page, 0, std::max(numberOfPages_ - 1, 0));
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool on) {
    hidesForSinglePage_ = on;
    updateVisibility();
}

void PageControl::updateVisibility() {
    if (hidesForSinglePage_) setHidden(numberOfPages_ <= 1);
}

Size PageControl::sizeForNumberOfPages(int pages) const {
    if (pages <= 0) return {0, kHeight};
    return {pages * kDotSize + (pages - 1) * kDotSpacing, kHeight};
}

Point PageControl::dotCenter(int page) const {
    double row = sizeForNumberOfPages(numberOfPages_).width;
    double x0 = bounds().midX() - row / 2;
    return {x0 + page * (kDotSize + kDotSpacing) + kDotSize / 2, bounds().midY()};
}

void PageControl::endTracking(const Touch& touch) {
    Point p = touch.locationInView(this);
    if (!bounds().contains(p) || numberOfPages_ == 0) return;
    int page = p.x > dotCenter(currentPage_).x ? currentPage_ + 1 : currentPage_ - 1;
    if (page < 0 || page >= numberOfPages_) return;
    currentPage_ = page;
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void PageControl::describe(std::vector<std::string>& words) const {
    Control::describe(words);
    words.push_back("page=" + std::to_string(currentPage_ + 1) + "/" + std::to_string(numberOfPages_));
}

}  // namespace ui
