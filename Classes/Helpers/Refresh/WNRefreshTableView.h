#pragma once
#include "Classes/Helpers/Refresh/WNRefreshControls.h"
#include "Classes/Helpers/Refresh/WNRefreshTableViewDelegate.h"
#include "platform/ui/TableView.h"

// A table view with the application's pull-to-refresh header and load-more
// footer; its refreshes go to its delegate when that is a
// WNRefreshTableViewDelegate. It has no trailing separators and no
// separator inset.
class WNRefreshTableView : public ui::TableView, public WNRefreshControls {
public:
    WNRefreshTableView(const ui::Rect& frame, ui::TableViewStyle style, bool refreshNow, long refreshViewType);
    ~WNRefreshTableView() override;

    void layoutSubviews() override;

protected:
    void contentOffsetDidChange() override;
    bool sendHeaderRefresh() override;
    bool sendFooterRefresh() override;
};
