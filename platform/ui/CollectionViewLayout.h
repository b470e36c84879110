#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/CollectionViewLayoutAttributes.h"

namespace ui {

class CollectionView;

constexpr const char* kCollectionElementKindSectionHeader = "UICollectionElementKindSectionHeader";
constexpr const char* kCollectionElementKindSectionFooter = "UICollectionElementKindSectionFooter";

// Decides where a collection view's items and supplementary views go.
// prepareLayout runs on every reload with the view whose data it reads.
class CollectionViewLayout {
public:
    virtual ~CollectionViewLayout() = default;

    virtual void prepareLayout(CollectionView& collectionView) = 0;
    virtual Size collectionViewContentSize() const = 0;
    // Every element whose frame meets the rect.
    virtual std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const Rect& rect) const = 0;
    virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const IndexPath& indexPath) const = 0;
    virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryView(
        const std::string& kind, const IndexPath& indexPath) const = 0;
};

}  // namespace ui
