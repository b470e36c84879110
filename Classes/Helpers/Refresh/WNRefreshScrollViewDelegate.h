#pragma once

class WNRefreshScrollView;

// Hears the refreshes of a WNRefreshScrollView. Both are optional: the
// default bodies answer false ("not handled"), and the view then ends that
// refresh at once so that it does not spin for ever. A page that handles one
// returns true and ends it with endHeadRefresh / endFootRefresh.
class WNRefreshScrollViewDelegate {
public:
    virtual ~WNRefreshScrollViewDelegate() = default;
    virtual bool startHeaderRefreshToDo(WNRefreshScrollView& scrollView) { return false; }
    virtual bool startFooterRefreshToDo(WNRefreshScrollView& scrollView) { return false; }
};
