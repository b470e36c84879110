#include "Classes/Helpers/Refresh/WNRefreshTableView.h"

WNRefreshTableView::WNRefreshTableView(const ui::Rect& frame, ui::TableViewStyle style, bool refreshNow,
                                       long refreshViewType)
    : ui::TableView(frame, style), WNRefreshControls(static_cast<ui::ScrollView&>(*this)) {
    setTableFooterView(ui::make<ui::View>());
    setSeparatorInset({});
    setUpRefreshControls(refreshNow, refreshViewType);
}

WNRefreshTableView::~WNRefreshTableView() = default;

void WNRefreshTableView::layoutSubviews() {
    ui::TableView::layoutSubviews();
    placeRefreshControls();
}

void WNRefreshTableView::contentOffsetDidChange() {
    ui::TableView::contentOffsetDidChange();
    refreshControlsOffsetDidChange();
}

bool WNRefreshTableView::sendHeaderRefresh() {
    auto* listener = dynamic_cast<WNRefreshTableViewDelegate*>(delegate());
    if (listener) listener->startHeadRefreshToDo(*this);
    return listener;
}

bool WNRefreshTableView::sendFooterRefresh() {
    auto* listener = dynamic_cast<WNRefreshTableViewDelegate*>(delegate());
    if (listener) listener->startFootRefreshToDo(*this);
    return listener;
}
