#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegate.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ScrollViewReuseQueue.h"
#include "platform/ui/ScrollViewTiles.h"

namespace ui {

enum class CollectionViewScrollPosition {
    None = 0,
    Top = 1,
    CenteredVertically = 2,
    Bottom = 4,
    Left = 8,
    CenteredHorizontally = 16,
    Right = 32
};

// A grid of items placed by its layout. Reloading asks the data source for
// the counts, lets the layout place everything and makes the cells and
// supplementary views of the visible area only; views that scroll out are
// reused by identifier.
class CollectionView : public ScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<CollectionViewReusableView>(const std::string& identifier)>;

    CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout);
    ~CollectionView() override;

    const std::shared_ptr<CollectionViewLayout>& collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);
    // Not owned.
    CollectionViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(CollectionViewDataSource* dataSource);
    CollectionViewDelegate* delegate() const { return delegate_; }
    void setDelegate(CollectionViewDelegate* delegate);

    // ---- reusable views
    void registerCellFactory(const std::string& identifier, CellFactory factory);
    template <typename Cell>
    void registerClass(const std::string& identifier) {
        registerCellFactory(identifier, [](const std::string& id) { return std::make_shared<Cell>(id); });
    }
    void registerSupplementaryFactory(const std::string& kind, const std::string& identifier, CellFactory factory);
    template <typename View>
    void registerSupplementaryClass(const std::string& kind, const std::string& identifier) {
        registerSupplementaryFactory(kind, identifier,
                                     [](const std::string& id) { return std::make_shared<View>(id); });
    }
    // An idle view or a new one from the registered factory; an identifier
    // without a factory is a programming error (std::invalid_argument).
    std::shared_ptr<CollectionViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                               const IndexPath& indexPath);
    std::shared_ptr<CollectionViewReusableView> dequeueReusableSupplementaryViewOfKind(const std::string& kind,
                                                                                       const std::string& identifier,
                                                                                       const IndexPath& indexPath);

    // ---- data
    void reloadData();
    void reloadItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
    void reloadSections(const std::vector<int>& sections);
    // The data source has already changed; the view reads it again.
    void insertItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
    void deleteItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
    void performBatchUpdates(const std::function<void()>& updates, const std::function<void(bool)>& completion);
    int numberOfSections();
    int numberOfItemsInSection(int section);

    // ---- what is on screen
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& indexPath) const;
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell) const;
    std::optional<IndexPath> indexPathForItemAtPoint(Point point);
    std::shared_ptr<CollectionViewReusableView> supplementaryViewForElementKind(const std::string& kind,
                                                                                const IndexPath& indexPath) const;
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& indexPath);
    void scrollToItemAtIndexPath(const IndexPath& indexPath, CollectionViewScrollPosition position, bool animated);

    // ---- selection
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
    // By code: the delegate is not told.
    void selectItemAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                               CollectionViewScrollPosition position);
    void deselectItemAtIndexPath(const IndexPath& indexPath, bool animated);
    std::vector<IndexPath> indexPathsForSelectedItems() const { return {selected_.begin(), selected_.end()}; }
    // A user's tap on the item, with the delegate's consent.
    void tapItemAtIndexPath(const IndexPath& indexPath);

    void layoutSubviews() override;

protected:
    void contentOffsetDidChange() override;
    void boundsSizeDidChange(Size oldSize) override;

private:
    void reloadIfNeeded();
    void refreshAll();
    void layoutVisibleElements();
    std::shared_ptr<View> makeElement(const ScrollViewTiles::Key& key, const Rect& frame);
    void dropElement(const ScrollViewTiles::Key& key, const std::shared_ptr<View>& view);
    bool isValid(const IndexPath& indexPath) const;
    void setItemSelected(const IndexPath& indexPath, bool selected);
    static std::string supplementaryQueueKey(const std::string& kind, const std::string& identifier);

    std::shared_ptr<CollectionViewLayout> layout_;
    CollectionViewDataSource* dataSource_ = nullptr;
    CollectionViewDelegate* delegate_ = nullptr;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    bool needsReload_ = true;
    int batchDepth_ = 0;
    std::vector<int> itemCounts_;
    std::set<IndexPath> selected_;
    ScrollViewReuseQueue reuse_;
    ScrollViewTiles tiles_;
};

}  // namespace ui
