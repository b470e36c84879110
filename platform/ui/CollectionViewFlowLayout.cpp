#include "platform/ui/CollectionViewFlowLayout.h"

#include <algorithm>

#include "platform/ui/CollectionView.h"

namespace ui {

// A section's measures, turned to the scroll direction: "along" runs with
// the scrolling, "across" over it.
struct CollectionViewFlowLayout::SectionMetrics {
    double insetAlongStart, insetAlongEnd, insetAcrossStart, insetAcrossEnd;
    double lineSpacing, interitemSpacing;
    double header, footer;
};

CollectionViewFlowLayout::SectionMetrics CollectionViewFlowLayout::metricsFor(CollectionView& view, int section) const {
    CollectionViewDelegate* d = view.delegate();
    auto& self = const_cast<CollectionViewFlowLayout&>(*this);
    EdgeInsets inset = (d ? d->insetForSectionAtIndex(view, self, section) : std::nullopt).value_or(sectionInset);
    Size header =
        (d ? d->referenceSizeForHeaderInSection(view, self, section) : std::nullopt).value_or(headerReferenceSize);
    Size footer =
        (d ? d->referenceSizeForFooterInSection(view, self, section) : std::nullopt).value_or(footerReferenceSize);
    SectionMetrics m;
    m.insetAlongStart = horizontal() ? inset.left : inset.top;
    m.insetAlongEnd = horizontal() ? inset.right : inset.bottom;
    m.insetAcrossStart = horizontal() ? inset.top : inset.left;
    m.insetAcrossEnd = horizontal() ? inset.bottom : inset.right;
    m.lineSpacing =
        (d ? d->minimumLineSpacingForSectionAtIndex(view, self, section) : std::nullopt).value_or(minimumLineSpacing);
    m.interitemSpacing = (d ? d->minimumInteritemSpacingForSectionAtIndex(view, self, section) : std::nullopt)
                             .value_or(minimumInteritemSpacing);
    m.header = horizontal() ? header.width : header.height;
    m.footer = horizontal() ? footer.width : footer.height;
    return m;
}

void CollectionViewFlowLayout::prepareLayout(CollectionView& view) {
    elements_.clear();
    Size bounds = view.bounds().size;
    double across = horizontal() ? bounds.height : bounds.width;
    double along = 0;
    for (int s = 0; s < view.numberOfSections(); ++s) along = layoutSection(view, s, along, across);
    contentSize_ = horizontal() ? Size{along, across} : Size{across, along};
}

double CollectionViewFlowLayout::layoutSection(CollectionView& view, int section, double start, double across) {
    SectionMetrics m = metricsFor(view, section);
    auto frame = [this](double acrossPos, double alongPos, double acrossLen, double alongLen) {
        return horizontal() ? Rect{alongPos, acrossPos, alongLen, acrossLen}
                            : Rect{acrossPos, alongPos, acrossLen, alongLen};
    };
    double pos = start;
    if (m.header > 0) {
        elements_.push_back({kCollectionElementKindSectionHeader, {section, 0}, frame(0, pos, across, m.header)});
        pos += m.header;
    }
    pos += m.insetAlongStart;
    double available = across - m.insetAcrossStart - m.insetAcrossEnd;
    int count = view.numberOfItemsInSection(section);
    std::vector<Size> sizes;
    CollectionViewDelegate* d = view.delegate();
    for (int i = 0; i < count; ++i) {
        Size size = (d ? d->sizeForItemAtIndexPath(view, *this, {section, i}) : std::nullopt).value_or(itemSize);
        sizes.push_back(horizontal() ? Size{size.height, size.width} : size);  // width = across, height = along
    }
    int first = 0;
    while (first < count) {
        int end = first + 1;
        double used = sizes[first].width;
        while (end < count && used + m.interitemSpacing + sizes[end].width <= available) {
            used += m.interitemSpacing + sizes[end].width;
            ++end;
        }
        std::vector<Size> line(sizes.begin() + first, sizes.begin() + end);
        double thickness = 0;
        for (auto& s : line) thickness = std::max(thickness, s.height);
        bool last = end == count;
        double spacing = m.interitemSpacing;
        if (!last && line.size() > 1) spacing += (available - used) / static_cast<double>(line.size() - 1);
        auto placed = placeLine(line, section, first, pos, thickness, across, spacing, m.insetAcrossStart);
        elements_.insert(elements_.end(), placed.begin(), placed.end());
        pos += thickness + (last ? 0 : m.lineSpacing);
        first = end;
    }
    pos += m.insetAlongEnd;
    if (m.footer > 0) {
        elements_.push_back({kCollectionElementKindSectionFooter, {section, 0}, frame(0, pos, across, m.footer)});
        pos += m.footer;
    }
    return pos;
}

std::vector<CollectionViewLayoutAttributes> CollectionViewFlowLayout::placeLine(const std::vector<Size>& sizes,
                                                                                int section, int firstItem,
                                                                                double along, double lineThickness,
                                                                                double across, double spacing,
                                                                                double leading) const {
    std::vector<CollectionViewLayoutAttributes> placed;
    double x = leading;
    for (size_t i = 0; i < sizes.size(); ++i) {
        double y = along + (lineThickness - sizes[i].height) / 2;
        Rect r =
            horizontal() ? Rect{y, x, sizes[i].height, sizes[i].width} : Rect{x, y, sizes[i].width, sizes[i].height};
        placed.push_back({"", {section, firstItem + static_cast<int>(i)}, r});
        x += sizes[i].width + spacing;
    }
    return placed;
}

std::vector<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForElementsInRect(
    const Rect& rect) const {
    std::vector<CollectionViewLayoutAttributes> found;
    for (auto& e : elements_) {
        if (!e.frame.isEmpty() && e.frame.intersects(rect)) found.push_back(e);
    }
    return found;
}

std::optional<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath& indexPath) const {
    return layoutAttributesForSupplementaryView("", indexPath);
}

std::optional<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForSupplementaryView(
    const std::string& kind, const IndexPath& indexPath) const {
    for (auto& e : elements_) {
        if (e.representedElementKind == kind && e.indexPath == indexPath) return e;
    }
    return std::nullopt;
}

}  // namespace ui
