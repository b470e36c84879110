#pragma once
#include <vector>

#include "platform/ui/CollectionViewLayout.h"

namespace ui {

enum class CollectionViewScrollDirection { Vertical = 0, Horizontal = 1 };

// Lines of items, one section after another along the scroll direction.
// Each section: its header (reference height, or width when scrolling
// horizontally), its top inset, its lines, its bottom inset, its footer.
// Items fill a line from the left inset with at least the inter-item
// spacing; a full line spreads its spare space evenly between its items,
// the last line of a section keeps the minimum spacing. Lines are
// minimumLineSpacing apart and as tall as their tallest item, items centred
// in them. The collection view's delegate may answer per item or section.
class CollectionViewFlowLayout : public CollectionViewLayout {
public:
    Size itemSize{50, 50};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;
    Size headerReferenceSize;
    Size footerReferenceSize;
    CollectionViewScrollDirection scrollDirection = CollectionViewScrollDirection::Vertical;

    void prepareLayout(CollectionView& collectionView) override;
    Size collectionViewContentSize() const override { return contentSize_; }
    std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const Rect& rect) const override;
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const IndexPath& indexPath) const override;
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryView(
        const std::string& kind, const IndexPath& indexPath) const override;

private:
    struct SectionMetrics;
    SectionMetrics metricsFor(CollectionView& view, int section) const;
    double layoutSection(CollectionView& view, int section, double start, double across);
    std::vector<CollectionViewLayoutAttributes> placeLine(const std::vector<Size>& sizes, int section, int firstItem,
                                                          double along, double lineThickness, double across,
                                                          double spacing, double leading) const;

    bool horizontal() const { return scrollDirection == CollectionViewScrollDirection::Horizontal; }

    Size contentSize_;
    std::vector<CollectionViewLayoutAttributes> elements_;
};

}  // namespace ui
