#pragma once
#include "Classes/Helpers/Refresh/WNRefreshControls.h"
#include "Classes/Helpers/Refresh/WNRefreshScrollViewDelegate.h"
#include "platform/ui/ScrollView.h"

// A scroll view with the application's pull-to-refresh header and load-more
// footer; its refreshes go to refreshDelegate.
class WNRefreshScrollView : public ui::ScrollView, public WNRefreshControls {
public:
    // refreshViewType: WNRefreshViewType; with refreshNow a header refresh
    // begins at once (only for types with a header).
    WNRefreshScrollView(const ui::Rect& frame, bool refreshNow, long refreshViewType);
    ~WNRefreshScrollView() override;

    // Not owned.
    WNRefreshScrollViewDelegate* refreshDelegate() const { return refreshDelegate_; }
    void setRefreshDelegate(WNRefreshScrollViewDelegate* delegate) { refreshDelegate_ = delegate; }

    void layoutSubviews() override;

protected:
    void contentOffsetDidChange() override;
    bool sendHeaderRefresh() override;
    bool sendFooterRefresh() override;

private:
    WNRefreshScrollViewDelegate* refreshDelegate_ = nullptr;
};
