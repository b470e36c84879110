#pragma once
#include "platform/ui/CollectionViewDelegate.h"

namespace ui {
class ScrollView;
}

// A collection view delegate that hears a WNRefreshCollectionView's
// refreshes; a delegate of another kind has each refresh ended at once.
class WNRefreshCollectionViewDelegate : public ui::CollectionViewDelegate {
public:
    virtual void startHeadRefreshToDo(ui::ScrollView& sender) = 0;
    virtual void startFootRefreshToDo(ui::ScrollView& sender) = 0;
};
