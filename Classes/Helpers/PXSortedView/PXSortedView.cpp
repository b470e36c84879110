#include "Classes/Helpers/PXSortedView/PXSortedView.h"

PXSortedView::PXSortedView(const ui::Rect& frame)
    : ui::View(frame), contentView_(std::make_shared<PXSortedContentView>()) {
    contentView_->setItemScale(1.2);
    contentView_->setDataSource(this);
    contentView_->setSortedDelegate(this);
    addSubview(contentView_);
}

PXSortedView::~PXSortedView() {
    contentView_->setDataSource(nullptr);
    contentView_->setSortedDelegate(nullptr);
}

void PXSortedView::setClipsToBounds(bool clips) {
    ui::View::setClipsToBounds(clips);
    contentView_->setClipsToBounds(clips);
}

void PXSortedView::layoutSubviews() {
    ui::View::layoutSubviews();
    // The inner view fills this one; its slots follow the width unless a
    // cell is being dragged.
    contentView_->setFrame(bounds());
    if (!contentView_->isInteractive()) contentView_->resetFrames();
}

long PXSortedView::numberOfCellsContentView(PXSortedContentView&) {
    auto source = dataSource.lock();
    return source ? source->numberOfCellsInsortedView(*this) : 0;
}

std::shared_ptr<ui::View> PXSortedView::contentViewCellAtIndex(PXSortedContentView&, size_t index) {
    auto source = dataSource.lock();
    return source ? source->sortedViewCellAtIndex(*this, index) : nullptr;
}

void PXSortedView::contentViewMoveItemAtIndex(PXSortedContentView&, long from, long to) {
    if (auto host = delegate.lock()) host->sortedViewMoveItemAtIndex(*this, from, to);
}

void PXSortedView::contentViewDidSelectedCellAtIndex(PXSortedContentView&, long index) {
    if (auto host = delegate.lock()) host->sortedViewDidSelectedCellAtIndex(*this, index);
}

void PXSortedView::contentViewContentHeightDidChange(PXSortedContentView&, double height) {
    if (auto host = delegate.lock()) host->sortedViewContentHeightDidChange(*this, height);
}

void PXSortedView::contentViewWillBeginSorting(PXSortedContentView&) {
    if (auto host = delegate.lock()) host->sortedViewWillBeginSorting(*this);
}
