#pragma once
#include "Classes/Helpers/Refresh/WNRefreshCollectionViewDelegate.h"
#include "Classes/Helpers/Refresh/WNRefreshControls.h"
#include "platform/ui/CollectionView.h"

// A collection view with the application's pull-to-refresh header and
// load-more footer; its refreshes go to its delegate when that is a
// WNRefreshCollectionViewDelegate. Hiding a control removes it here, and
// showing one that is gone makes it anew.
class WNRefreshCollectionView : public ui::CollectionView, public WNRefreshControls {
public:
    WNRefreshCollectionView(const ui::Rect& frame, std::shared_ptr<ui::CollectionViewLayout> layout, bool refreshNow,
                            long refreshViewType);
    ~WNRefreshCollectionView() override;

    void hiddenHeader() override;
    void showHeader() override;
    // Also sets the bottom content inset to 0.
    void hiddenFooter() override;
    void showFooter() override;
    // Ends a footer refresh (the name the collection pages call).
    void endFootFefresh() { endFootRefresh(); }

    void layoutSubviews() override;

protected:
    void contentOffsetDidChange() override;
    bool sendHeaderRefresh() override;
    bool sendFooterRefresh() override;
};
