#pragma once
#include "Classes/Helpers/Refresh/RefreshComponent.h"

// The load-more footer: sits below the content and, while shown, keeps the
// bottom inset one footer height larger. With automatic refresh on (the
// default), scrolling it fully into view begins a refresh by itself; a list
// shorter than its view does so when pushed up and let go.
class RefreshAutoGifFooter : public RefreshComponent {
public:
    static constexpr double kHeight = 44;

    explicit RefreshAutoGifFooter(Action refreshingAction);
    ~RefreshAutoGifFooter() override;

    bool isAutomaticallyRefresh() const { return automaticallyRefresh_; }
    void setAutomaticallyRefresh(bool on) { automaticallyRefresh_ = on; }
    bool isRefreshingTitleHidden() const { return refreshingTitleHidden_; }
    void setRefreshingTitleHidden(bool hidden);

    // Showing or hiding also grows or shrinks the scroll view's bottom inset.
    void setFooterHidden(bool hidden);

    void scrollViewContentOffsetDidChange() override;
    void placeInScrollView() override;

protected:
    void stateDidChange(RefreshState oldState) override;
    void didAttach() override;
    void willDetach() override;

private:
    bool automaticallyRefresh_ = true;
    bool refreshingTitleHidden_ = false;
};
