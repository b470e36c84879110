#pragma once
#include "platform/ui/TableViewDelegate.h"

namespace ui {
class ScrollView;
}

// The table view's delegate that hears its refreshes (the collection view's
// delegate hears them through WNRefreshCollectionViewDelegate). The sender
// is the refresh table or collection view.
class WNRefreshTableViewDelegate : public ui::TableViewDelegate {
public:
    virtual void startHeadRefreshToDo(ui::ScrollView& sender) = 0;
    virtual void startFootRefreshToDo(ui::ScrollView& sender) = 0;
};
