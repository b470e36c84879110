#include "Classes/Helpers/Refresh/WNRefreshCollectionView.h"

WNRefreshCollectionView::WNRefreshCollectionView(const ui::Rect& frame,
                                                 std::shared_ptr<ui::CollectionViewLayout> layout, bool refreshNow,
                                                 long refreshViewType)
    : ui::CollectionView(frame, std::move(layout)), WNRefreshControls(static_cast<ui::ScrollView&>(*this)) {
    setUpRefreshControls(refreshNow, refreshViewType);
}

WNRefreshCollectionView::~WNRefreshCollectionView() = default;

void WNRefreshCollectionView::hiddenHeader() { removeHeader(); }

void WNRefreshCollectionView::showHeader() {
    if (header())
        WNRefreshControls::showHeader();
    else
        createHeaderWithImages(refreshFrames());
}

void WNRefreshCollectionView::hiddenFooter() {
    removeFooter();
    ui::EdgeInsets inset = contentInset();
    inset.bottom = 0;
    setContentInset(inset);
}

void WNRefreshCollectionView::showFooter() {
    if (!footer()) createFooterWithImages(refreshFrames());
    WNRefreshControls::showFooter();
}

void WNRefreshCollectionView::layoutSubviews() {
    ui::CollectionView::layoutSubviews();
    placeRefreshControls();
}

void WNRefreshCollectionView::contentOffsetDidChange() {
    ui::CollectionView::contentOffsetDidChange();
    refreshControlsOffsetDidChange();
}

bool WNRefreshCollectionView::sendHeaderRefresh() {
    auto* listener = dynamic_cast<WNRefreshCollectionViewDelegate*>(delegate());
    if (listener) listener->startHeadRefreshToDo(*this);
    return listener;
}

bool WNRefreshCollectionView::sendFooterRefresh() {
    auto* listener = dynamic_cast<WNRefreshCollectionViewDelegate*>(delegate());
    if (listener) listener->startFootRefreshToDo(*this);
    return listener;
}
