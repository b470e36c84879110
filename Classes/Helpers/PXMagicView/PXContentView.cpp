#include "Classes/Helpers/PXMagicView/PXContentView.h"

#include <cmath>

#include "Classes/Helpers/PXMagicView/PXContentViewDataSource.h"
#include "Classes/Helpers/PXMagicView/PXScrollViewMagic.h"
#include "Classes/Helpers/PXMagicView/ViewControllerMagic.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"

PXContentView::PXContentView(const ui::Rect& frame) : ui::ScrollView(frame) {
    memoryWarningToken_ = foundation::NotificationCenter::defaultCenter().addObserver(
        ui::kUIApplicationDidReceiveMemoryWarningNotification, nullptr,
        [this](const foundation::Notification&) { clearMemoryCache(); });
}

PXContentView::~PXContentView() { foundation::NotificationCenter::defaultCenter().removeObserver(memoryWarningToken_); }

std::vector<std::shared_ptr<ui::ViewController>> PXContentView::visibleList() const {
    std::vector<std::shared_ptr<ui::ViewController>> pages;
    for (auto& [index, page] : visibleDict_) pages.push_back(page);
    return pages;
}

void PXContentView::reloadData() {
    auto placed = visibleDict_;
    visibleDict_.clear();
    for (auto& [index, page] : placed) moveViewControllerToCache(page);
    resetFrames();
    setNeedsLayout();
    layoutIfNeeded();
}

void PXContentView::resetFrames() {
    frameList_.clear();
    double width = bounds().size.width;
    ui::Rect last = bounds();
    for (size_t i = 0; i < pageCount_; ++i) {
        last = {width * static_cast<double>(i), bounds().origin.y, width, bounds().size.height};
        frameList_.push_back(last);
    }
    setContentSize({last.maxX(), 0});
    setContentOffset({width * static_cast<double>(currentIndex_), 0});
}

ui::Rect PXContentView::slotFrame(size_t index) const {
    return index < frameList_.size() ? frameList_[index] : ui::Rect{};
}

std::shared_ptr<ui::ViewController> PXContentView::viewControllerWithIndex(long index) const {
    if (index < 0) return nullptr;
    auto it = visibleDict_.find(static_cast<size_t>(index));
    return it == visibleDict_.end() ? nullptr : it->second;
}

std::shared_ptr<ui::ViewController> PXContentView::creatViewControllerWithIndex(long index) {
    return viewControllerWithIndex(index, true);
}

std::shared_ptr<ui::ViewController> PXContentView::viewControllerWithIndex(long index, bool autoCreateForNil) {
    if (index < 0 || static_cast<size_t>(index) >= pageCount_) return nullptr;
    auto page = viewControllerWithIndex(index);
    if (!page && autoCreateForNil) page = loadPage(static_cast<size_t>(index));
    return page;
}

std::shared_ptr<ui::ViewController> PXContentView::dequeueReusableViewControllerWithIdentifier(
    const std::string& identifier) {
    identifier_ = identifier;
    return pageCache_.take(identifier);
}

// ---- layout

// True while the offset rests between two pages of a turn that has not left
// the page: recycling waits for a whole page.
bool PXContentView::isRestingMidTurn(long pageIndex) const {
    long offset = static_cast<long>(contentOffset().x);
    long width = static_cast<long>(frame().size.width);
    return pageIndex == static_cast<long>(currentIndex_) && width != 0 && offset % width != 0;
}

void PXContentView::layoutSubviews() {
    ui::ScrollView::layoutSubviews();
    if (frame().isEmpty()) return;
    long k = static_cast<long>(contentOffset().x / frame().size.width);
    if (isRestingMidTurn(k)) return;
    currentIndex_ = static_cast<size_t>(std::max(k, 0L));
    recycleHiddenPages();
    loadVisiblePages();
}

void PXContentView::recycleHiddenPages() {
    auto placed = visibleDict_;
    for (auto& [index, page] : placed) {
        ui::Rect slot = slotFrame(index);
        if (index < frameList_.size() && isNeedDisplayWithFrame(*this, slot)) {
            page->view()->setFrame(slot);
            continue;
        }
        visibleDict_.erase(index);
        moveViewControllerToCache(page);
    }
}

void PXContentView::loadVisiblePages() {
    for (size_t i = 0; i < frameList_.size(); ++i) {
        if (!visibleDict_.count(i) && !loading_.count(i) && isNeedDisplayWithFrame(*this, frameList_[i])) loadPage(i);
    }
}

std::shared_ptr<ui::ViewController> PXContentView::loadPage(size_t index) {
    auto keep = weak_from_this().lock();
    if (!loading_.insert(index).second) return nullptr;
    auto page = dataSource_ ? dataSource_->contentViewViewControllerForIndex(*this, index) : nullptr;
    loading_.erase(index);
    if (page) {
        ViewControllerMagic::setReuseIdentifier(*page, identifier_);
        page->view()->setFrame(slotFrame(index));
        addSubview(page->view());
        visibleDict_[index] = page;
    }
    identifier_.clear();
    return page;
}

// A page without a reuse identifier cannot be asked for again: it is released.
void PXContentView::moveViewControllerToCache(const std::shared_ptr<ui::ViewController>& page) {
    page->willMoveToParentViewController(nullptr);
    page->removeFromParentViewController();
    if (page->isViewLoaded()) page->view()->removeFromSuperview();
    std::string identifier = ViewControllerMagic::reuseIdentifier(*page);
    if (!identifier.empty()) pageCache_.add(identifier, page);
}
