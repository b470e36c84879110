#include "Classes/Helpers/Refresh/WNRefreshScrollView.h"

WNRefreshScrollView::WNRefreshScrollView(const ui::Rect& frame, bool refreshNow, long refreshViewType)
    : ui::ScrollView(frame), WNRefreshControls(static_cast<ui::ScrollView&>(*this)) {
    setUpRefreshControls(refreshNow, refreshViewType);
}

WNRefreshScrollView::~WNRefreshScrollView() = default;

void WNRefreshScrollView::layoutSubviews() {
    ui::ScrollView::layoutSubviews();
    placeRefreshControls();
}

void WNRefreshScrollView::contentOffsetDidChange() {
    ui::ScrollView::contentOffsetDidChange();
    refreshControlsOffsetDidChange();
}

bool WNRefreshScrollView::sendHeaderRefresh() {
    return refreshDelegate_ && refreshDelegate_->startHeaderRefreshToDo(*this);
}

bool WNRefreshScrollView::sendFooterRefresh() {
    return refreshDelegate_ && refreshDelegate_->startFooterRefreshToDo(*this);
}
