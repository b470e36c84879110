#pragma once
#include <optional>

#include "platform/ui/Geometry.h"
#include "platform/ui/ScrollViewDelegate.h"

namespace ui {

class CollectionView;
class CollectionViewCell;
class CollectionViewLayout;

// Selection and display events of a collection view, and the per-item and
// per-section answers a flow layout asks for. Every method is optional; an
// empty optional leaves the layout's own value.
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual bool shouldHighlightItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {
        return true;
    }
    virtual bool shouldSelectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {
        return true;
    }
    virtual void didSelectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {}
    virtual void didDeselectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {}
    virtual void willDisplayCell(CollectionView& collectionView, CollectionViewCell& cell, const IndexPath& indexPath) {
    }
    virtual void didEndDisplayingCell(CollectionView& collectionView, CollectionViewCell& cell,
                                      const IndexPath& indexPath) {}

    // ---- flow layout
    virtual std::optional<Size> sizeForItemAtIndexPath(CollectionView& collectionView, CollectionViewLayout& layout,
                                                       const IndexPath& indexPath) {
        return std::nullopt;
    }
    virtual std::optional<EdgeInsets> insetForSectionAtIndex(CollectionView& collectionView,
                                                             CollectionViewLayout& layout, int section) {
        return std::nullopt;
    }
    virtual std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView& collectionView,
                                                                      CollectionViewLayout& layout, int section) {
        return std::nullopt;
    }
    virtual std::optional<double> minimumInteritemSpacingForSectionAtIndex(CollectionView& collectionView,
                                                                           CollectionViewLayout& layout, int section) {
        return std::nullopt;
    }
    virtual std::optional<Size> referenceSizeForHeaderInSection(CollectionView& collectionView,
                                                                CollectionViewLayout& layout, int section) {
        return std::nullopt;
    }
    virtual std::optional<Size> referenceSizeForFooterInSection(CollectionView& collectionView,
                                                                CollectionViewLayout& layout, int section) {
        return std::nullopt;
    }
};

}  // namespace ui
