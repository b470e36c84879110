#include "platform/ui/CollectionView.h"

#include <algorithm>
#include <stdexcept>

namespace ui {

namespace {

ScrollViewTiles::Key itemKey(const IndexPath& path) { return {"", path}; }

}  // namespace

CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout)
    : ScrollView(frame), layout_(std::move(layout)) {}

CollectionView::~CollectionView() = default;

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout) {
    layout_ = std::move(layout);
    if (!needsReload_) refreshAll();
}

void CollectionView::setDataSource(CollectionViewDataSource* dataSource) {
    dataSource_ = dataSource;
    needsReload_ = true;
    setNeedsLayout();
}

void CollectionView::setDelegate(CollectionViewDelegate* delegate) {
    delegate_ = delegate;
    ScrollView::setDelegate(delegate);
}

// ---- reusable views

std::string CollectionView::supplementaryQueueKey(const std::string& kind, const std::string& identifier) {
    return kind + "\n" + identifier;
}

void CollectionView::registerCellFactory(const std::string& identifier, CellFactory factory) {
    reuse_.registerFactory(identifier, [factory = std::move(factory)](const std::string& id) -> std::shared_ptr<View> {
        return factory(id);
    });
}

void CollectionView::registerSupplementaryFactory(const std::string& kind, const std::string& identifier,
                                                  CellFactory factory) {
    reuse_.registerFactory(supplementaryQueueKey(kind, identifier),
                           [factory = std::move(factory), identifier](const std::string&) -> std::shared_ptr<View> {
                               return factory(identifier);
                           });
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCellWithReuseIdentifier(
    const std::string& identifier, const IndexPath&) {
    auto view = reuse_.takeOrMake(identifier);
    auto cell = std::dynamic_pointer_cast<CollectionViewCell>(view);
    if (!cell) throw std::invalid_argument("no cell class registered for the identifier \"" + identifier + "\"");
    if (cell->reuseIdentifier().empty()) cell->setReuseIdentifier(identifier);
    cell->prepareForReuse();
    return cell;
}

std::shared_ptr<CollectionViewReusableView> CollectionView::dequeueReusableSupplementaryViewOfKind(
    const std::string& kind, const std::string& identifier, const IndexPath&) {
    auto view = std::dynamic_pointer_cast<CollectionViewReusableView>(
        reuse_.takeOrMake(supplementaryQueueKey(kind, identifier)));
    if (!view)
        throw std::invalid_argument("no view class registered for the kind " + kind + " and identifier \"" +
                                    identifier + "\"");
    if (view->reuseIdentifier().empty()) view->setReuseIdentifier(identifier);
    view->prepareForReuse();
    return view;
}

// ---- data

void CollectionView::reloadData() {
    needsReload_ = false;
    selected_.clear();
    refreshAll();
}

void CollectionView::reloadIfNeeded() {
    if (needsReload_ && dataSource_) reloadData();
}

void CollectionView::refreshAll() {
    if (batchDepth_ > 0) return;
    tiles_.dropAll([this](auto& key, auto& view) { dropElement(key, view); });
    itemCounts_.clear();
    int sections = dataSource_ ? std::max(0, dataSource_->numberOfSectionsInCollectionView(*this)) : 0;
    for (int s = 0; s < sections; ++s)
        itemCounts_.push_back(std::max(0, dataSource_->numberOfItemsInSection(*this, s)));
    std::erase_if(selected_, [this](const IndexPath& p) { return !isValid(p); });
    if (layout_) {
        layout_->prepareLayout(*this);
        setContentSize(layout_->collectionViewContentSize());
    }
    layoutVisibleElements();
}

void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths) {
    if (needsReload_ || batchDepth_ > 0) return;
    auto drop = [this](auto& key, auto& view) { dropElement(key, view); };
    for (auto& path : indexPaths) tiles_.drop(itemKey(path), drop);
    layoutVisibleElements();
}

void CollectionView::reloadSections(const std::vector<int>&) { refreshAll(); }

void CollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath>&) { refreshAll(); }

void CollectionView::deleteItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths) {
    for (auto& path : indexPaths) selected_.erase(path);
    refreshAll();
}

void CollectionView::performBatchUpdates(const std::function<void()>& updates,
                                         const std::function<void(bool)>& completion) {
    ++batchDepth_;
    if (updates) updates();
    --batchDepth_;
    if (batchDepth_ == 0) refreshAll();
    if (completion) completion(true);
}

int CollectionView::numberOfSections() {
    reloadIfNeeded();
    return static_cast<int>(itemCounts_.size());
}

int CollectionView::numberOfItemsInSection(int section) {
    reloadIfNeeded();
    return section >= 0 && section < static_cast<int>(itemCounts_.size()) ? itemCounts_[section] : 0;
}

bool CollectionView::isValid(const IndexPath& p) const {
    return p.section >= 0 && p.section < static_cast<int>(itemCounts_.size()) && p.row >= 0 &&
           p.row < itemCounts_[p.section];
}

// ---- visible elements

void CollectionView::layoutVisibleElements() {
    if (needsReload_ || !dataSource_ || !layout_) return;
    std::vector<ScrollViewTiles::Wanted> wanted;
    for (auto& a : layout_->layoutAttributesForElementsInRect(bounds())) {
        wanted.push_back({{a.representedElementKind, a.indexPath}, a.frame});
    }
    tiles_.update(
        wanted, [this](auto& key, auto& frame) { return makeElement(key, frame); },
        [this](auto& key, auto& view) { dropElement(key, view); });
}

std::shared_ptr<View> CollectionView::makeElement(const ScrollViewTiles::Key& key, const Rect& frame) {
    std::shared_ptr<CollectionViewReusableView> view;
    if (key.kind.empty()) {
        auto cell = dataSource_->cellForItemAtIndexPath(*this, key.path);
        if (!cell) return nullptr;
        cell->setSelected(selected_.count(key.path) > 0);
        cell->setHighlighted(false);
        cell->setFrame(frame);
        if (delegate_) delegate_->willDisplayCell(*this, *cell, key.path);
        view = cell;
    } else {
        view = dataSource_->viewForSupplementaryElementOfKind(*this, key.kind, key.path);
        if (!view) return nullptr;
        view->setFrame(frame);
    }
    addSubview(view);
    return view;
}

void CollectionView::dropElement(const ScrollViewTiles::Key& key, const std::shared_ptr<View>& view) {
    view->removeFromSuperview();
    auto reusable = std::dynamic_pointer_cast<CollectionViewReusableView>(view);
    if (!reusable) return;
    if (key.kind.empty()) {
        if (delegate_) delegate_->didEndDisplayingCell(*this, static_cast<CollectionViewCell&>(*reusable), key.path);
        reuse_.putIdle(reusable->reuseIdentifier(), reusable);
    } else {
        reuse_.putIdle(supplementaryQueueKey(key.kind, reusable->reuseIdentifier()), reusable);
    }
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    reloadIfNeeded();
    layoutVisibleElements();
}

void CollectionView::contentOffsetDidChange() {
    reloadIfNeeded();
    layoutVisibleElements();
}

void CollectionView::boundsSizeDidChange(Size oldSize) {
    ScrollView::boundsSizeDidChange(oldSize);
    if (!needsReload_) refreshAll();
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& indexPath) const {
    return std::dynamic_pointer_cast<CollectionViewCell>(tiles_.find(itemKey(indexPath)));
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const {
    std::vector<std::shared_ptr<CollectionViewCell>> cells;
    for (auto& [key, view] : tiles_.shown()) {
        if (key.kind.empty()) cells.push_back(std::static_pointer_cast<CollectionViewCell>(view));
    }
    return cells;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    std::vector<IndexPath> paths;
    for (auto& [key, view] : tiles_.shown()) {
        if (key.kind.empty()) paths.push_back(key.path);
    }
    return paths;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) const {
    auto key = tiles_.keyOf(cell);
    if (!key || !key->kind.empty()) return std::nullopt;
    return key->path;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point point) {
    reloadIfNeeded();
    if (!layout_) return std::nullopt;
    for (auto& a : layout_->layoutAttributesForElementsInRect({point.x, point.y, 1, 1})) {
        if (a.representedElementKind.empty() && a.frame.contains(point)) return a.indexPath;
    }
    return std::nullopt;
}

std::shared_ptr<CollectionViewReusableView> CollectionView::supplementaryViewForElementKind(
    const std::string& kind, const IndexPath& indexPath) const {
    return std::dynamic_pointer_cast<CollectionViewReusableView>(tiles_.find({kind, indexPath}));
}

std::optional<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(
    const IndexPath& indexPath) {
    reloadIfNeeded();
    return layout_ ? layout_->layoutAttributesForItemAtIndexPath(indexPath) : std::nullopt;
}

void CollectionView::scrollToItemAtIndexPath(const IndexPath& indexPath, CollectionViewScrollPosition position,
                                             bool animated) {
    auto attributes = layoutAttributesForItemAtIndexPath(indexPath);
    if (!attributes) return;
    Rect item = attributes->frame;
    Size size = bounds().size;
    Point offset = contentOffset();
    switch (position) {
        case CollectionViewScrollPosition::Top: offset.y = item.minY(); break;
        case CollectionViewScrollPosition::CenteredVertically: offset.y = item.midY() - size.height / 2; break;
        case CollectionViewScrollPosition::Bottom: offset.y = item.maxY() - size.height; break;
        case CollectionViewScrollPosition::Left: offset.x = item.minX(); break;
        case CollectionViewScrollPosition::CenteredHorizontally: offset.x = item.midX() - size.width / 2; break;
        case CollectionViewScrollPosition::Right: offset.x = item.maxX() - size.width; break;
        case CollectionViewScrollPosition::None: scrollRectToVisible(item, animated); return;
    }
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    setContentOffset({std::clamp(offset.x, lo.x, hi.x), std::clamp(offset.y, lo.y, hi.y)}, animated);
}

// ---- selection

void CollectionView::setItemSelected(const IndexPath& indexPath, bool selected) {
    if (selected) {
        selected_.insert(indexPath);
    } else {
        selected_.erase(indexPath);
    }
    if (auto cell = cellForItemAtIndexPath(indexPath)) cell->setSelected(selected);
}

void CollectionView::selectItemAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                                           CollectionViewScrollPosition position) {
    reloadIfNeeded();
    if (!indexPath || !allowsMultipleSelection_) {
        for (auto path : std::set(selected_)) setItemSelected(path, false);
    }
    if (!indexPath || !isValid(*indexPath)) return;
    setItemSelected(*indexPath, true);
    if (position != CollectionViewScrollPosition::None) scrollToItemAtIndexPath(*indexPath, position, animated);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& indexPath, bool) { setItemSelected(indexPath, false); }

void CollectionView::tapItemAtIndexPath(const IndexPath& indexPath) {
    reloadIfNeeded();
    if (!allowsSelection_ || !isValid(indexPath)) return;
    auto keep = weak_from_this().lock();
    if (delegate_ && !delegate_->shouldHighlightItemAtIndexPath(*this, indexPath)) return;
    if (allowsMultipleSelection_ && selected_.count(indexPath)) {
        setItemSelected(indexPath, false);
        if (delegate_) delegate_->didDeselectItemAtIndexPath(*this, indexPath);
        return;
    }
    if (delegate_ && !delegate_->shouldSelectItemAtIndexPath(*this, indexPath)) return;
    if (!allowsMultipleSelection_) {
        for (auto path : std::set(selected_)) {
            if (path == indexPath) continue;
            setItemSelected(path, false);
            if (delegate_) delegate_->didDeselectItemAtIndexPath(*this, path);
        }
    }
    setItemSelected(indexPath, true);
    if (delegate_) delegate_->didSelectItemAtIndexPath(*this, indexPath);
}

}  // namespace ui
