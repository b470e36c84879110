#pragma once
#include <memory>
#include <vector>

#include "Classes/Helpers/PXSortedView/PXSortedView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/View.h"

class MenuItem;
class WNSubscribeCell;
class WNSubscribeFailedView;
class WNSubscribeHeaderView;
class WNSubscribeMenuCell;
class WNSubscribeView;
namespace ui {
class TableView;
}

class WNSubscribeViewDelegate {
public:
    virtual ~WNSubscribeViewDelegate() = default;
    // A followed competition was tapped in "我关注的" outside edit mode.
    virtual void subscribeViewDidSelectedItem(WNSubscribeView& view, const std::shared_ptr<MenuItem>& item) {}
};

// The followed-competitions editor: "我关注的" and the competition groups on
// the left, a grid of competitions on the right. Following, unfollowing and
// reordering change the MenuItem rows of the default context only (the
// followed ones get orderNumber 3, 4, ... after the three fixed entries);
// the panel that holds the editor saves them.
class WNSubscribeView : public ui::View,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate,
                        public PXSortedViewDataSource,
                        public PXSortedViewDelegate {
public:
    // The first orderNumber of a followed competition; the fixed entries hold 0 to 2.
    static constexpr int64_t kFirstOrderNumber = 3;

    // The editor with its column, header and grid.
    static std::shared_ptr<WNSubscribeView> create(const ui::Rect& frame);
    explicit WNSubscribeView(const ui::Rect& frame);
    ~WNSubscribeView() override;

    const std::vector<std::shared_ptr<MenuItem>>& menuItems() const { return menuItems_; }
    void setMenuItems(std::vector<std::shared_ptr<MenuItem>> items);
    bool focusOnMine = false;
    std::weak_ptr<WNSubscribeViewDelegate> delegate;

    const std::shared_ptr<MenuItem>& selectedItem() const { return selectedItem_; }
    bool isSelectedMine() const { return isSelectedMine_; }
    const std::vector<std::shared_ptr<MenuItem>>& subItems() const;
    const std::vector<std::shared_ptr<MenuItem>>& subscribeItems() const { return subscribeItems_; }
    bool isEditing() const { return isEditing_; }

    std::shared_ptr<WNSubscribeHeaderView> headerView;
    std::shared_ptr<ui::TableView> tableView;
    std::shared_ptr<PXSortedView> favoriteView;
    std::shared_ptr<WNSubscribeFailedView> failedView;
    std::shared_ptr<WNSubscribeMenuCell> mineItemView;

    // The "我关注的" row tapped.
    void handleTapAction();
    void handleEditAction();
    // Follows an unfollowed competition or unfollows a followed one.
    void didSelectedMenuItem(const std::shared_ptr<MenuItem>& item);

    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, int section) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didDeselectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    long numberOfCellsInsortedView(PXSortedView& sortedView) override;
    std::shared_ptr<ui::View> sortedViewCellAtIndex(PXSortedView& sortedView, size_t index) override;
    void sortedViewMoveItemAtIndex(PXSortedView& sortedView, long from, long to) override;
    void sortedViewDidSelectedCellAtIndex(PXSortedView& sortedView, long index) override;
    void sortedViewWillBeginSorting(PXSortedView& sortedView) override;

private:
    void buildViews();
    void insertMineItemIfNeeded();
    void updateSelectedItem();
    void setSelectedItem(std::shared_ptr<MenuItem> item);
    void updateFavoriteItems();
    void autoFocusMenuItem();
    void updateMenuItems(const std::shared_ptr<MenuItem>& item);
    void showFailedIfNeeded();
    void updateOrderNumber();
    void subscribeAnimationWithItem(const std::shared_ptr<MenuItem>& item);
    void setRowLook(const ui::IndexPath& indexPath, bool selected);
    template <class T>
    std::weak_ptr<T> weakAs() {
        return std::weak_ptr<T>(std::static_pointer_cast<T>(shared_from_this()));
    }

    std::vector<std::shared_ptr<MenuItem>> menuItems_;
    std::shared_ptr<MenuItem> selectedItem_;
    bool isSelectedMine_ = false;
    std::vector<std::shared_ptr<MenuItem>> groupItems_;
    std::vector<std::shared_ptr<MenuItem>> subscribeItems_;
    bool isEditing_ = false;
};
