#include "Classes/Album/PXDContentView.h"

#include <cmath>

#include "platform/ui/ImageView.h"
#include "platform/ui/TapGestureRecognizer.h"

PXDContentView::PXDContentView(const ui::Rect& frame) : ui::ScrollView(frame) { loadAllImageViews(); }

void PXDContentView::loadAllImageViews() {
    if (!imageList_.empty()) return;
    for (size_t i = 0; i < kImageViews; ++i) {
        auto view = std::make_shared<ui::ImageView>(bounds());
        view->setUserInteractionEnabled(true);
        ui::ImageView* raw = view.get();
        view->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([this, raw](ui::GestureRecognizer& tap) {
            if (tap.state() != ui::GestureState::Ended) return;
            if (auto target = contentDelegate.lock())
                target->contentViewDidSelectedImageAtPage(*this, raw->tag() - kPageTag);
        }));
        view->setTag(-kPageTag);
        addSubview(view);
        imageList_.push_back(view);
        cacheList_.insert(raw);
    }
}

void PXDContentView::setPageCount(int count) {
    pageCount_ = count;
    setScrollEnabled(count != 1);
}

void PXDContentView::release(ui::ImageView& view) {
    view.setTag(-kPageTag);
    cacheList_.insert(&view);
    view.setHidden(true);
}

void PXDContentView::reloadImages() {
    resetConfigures();
    resetImageFrames();
    layoutIfNeeded();
}

void PXDContentView::resetConfigures() {
    for (const auto& view : imageList_) {
        if (!cacheList_.count(view.get())) release(*view);
        view->setImage(nullptr);
        view->setNeedsLayout();
    }
    setNeedsLayout();
}

void PXDContentView::resetImageFrames() {
    ui::Rect area = bounds();
    frameList_.clear();
    for (int page = 0; page < pageCount_; ++page)
        frameList_.push_back({page * area.size.width, area.origin.y, area.size.width, area.size.height});
    setContentSize({frame().size.width * pageCount_, 0});
    setContentOffset({frame().size.width * currentPage_, 0});
    setNeedsLayout();
}

std::shared_ptr<ui::ImageView> PXDContentView::imageAtPage(int page) const {
    for (const auto& view : imageList_)
        if (view->tag() == page + kPageTag) return view;
    return nullptr;
}

bool PXDContentView::isVisible(const ui::Rect& frame) const {
    ui::Rect window{contentOffset().x, 0, this->frame().size.width, this->frame().size.height};
    return !frame.isEmpty() && frame.intersects(window);
}

void PXDContentView::layoutSubviews() {
    ui::ScrollView::layoutSubviews();
    double width = frame().size.width;
    if (frame().isEmpty() || width <= 0) return;
    double offset = contentOffset().x;
    int page = static_cast<int>(offset / width);
    // Between two positions of the same page nothing changes.
    if (page == currentPage_ && static_cast<long>(offset) % static_cast<long>(width) != 0) return;
    currentPage_ = page;
    for (const auto& view : imageList_)
        if (!cacheList_.count(view.get()) && !isVisible(view->frame())) release(*view);
    for (int p = 0; p < static_cast<int>(frameList_.size()); ++p) {
        const ui::Rect& pageFrame = frameList_[static_cast<size_t>(p)];
        if (!isVisible(pageFrame)) continue;
        auto shown = imageAtPage(p);
        if (!shown) {
            if (cacheList_.empty()) continue;
            ui::ImageView* free = *cacheList_.begin();
            cacheList_.erase(cacheList_.begin());
            for (const auto& view : imageList_)
                if (view.get() == free) shown = view;
            shown->setHidden(false);
            shown->setTag(p + kPageTag);
            if (auto source = dataSource.lock()) source->contentViewLoadImage(*this, *shown, p);
        }
        shown->setFrame(pageFrame);
    }
}
