#pragma once
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"

namespace ui {

class CollectionView;
class CollectionViewCell;
class CollectionViewReusableView;

// Supplies a collection view's sections, items and views.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;

    virtual int numberOfSectionsInCollectionView(CollectionView& collectionView) { return 1; }
    virtual int numberOfItemsInSection(CollectionView& collectionView, int section) = 0;
    virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& collectionView,
                                                                       const IndexPath& indexPath) = 0;
    // Headers and footers, for the kinds the layout places; null: none.
    virtual std::shared_ptr<CollectionViewReusableView> viewForSupplementaryElementOfKind(
        CollectionView& collectionView, const std::string& kind, const IndexPath& indexPath) {
        return nullptr;
    }
};

}  // namespace ui
