/*
 * Runs a two-pane editor in which the left column picks a list and the right grid shows its tiles
 * for following, unfollowing and reordering. setMenuItems fills both panes, and later a row tap, a
 * header tap or a tile tap changes the shared state and then reloads the grid. That state is the
 * selected item, the flag for the user's own list, the group's items, the followed items and the
 * edit flag. Index 0 of menuItems_ is drawn by mineItemView as the section header, so table row n
 * stands for index n + 1 throughout. State has to be updated before a reload, because the grid
 * callbacks read it through subItems().
 */
#include "Classes/Mine/Subscribe/WNSubscribeView.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Mine/Subscribe/WNSubscribeCell.h"
#include "Classes/Mine/Subscribe/WNSubscribeFailedView.h"
#include "Classes/Mine/Subscribe/WNSubscribeHeaderView.h"
#include "Classes/Mine/Subscribe/WNSubscribeMenuCell.h"
#include "NetworkService/Model/MenuItem.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Stack.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace {

constexpr double kHeaderHeight = 65;
constexpr double kColumnWidth = 123;

std::string idText(const MenuItem& item) { return std::to_string(item.resourceId()); }

}  // namespace

std::shared_ptr<WNSubscribeView> WNSubscribeView::create(const ui::Rect& frame) {
    auto view = std::make_shared<WNSubscribeView>(frame);
    // The views are built after make_shared because weakAs calls shared_from_this, which works
    // once a shared_ptr owns the object. Calling buildViews from the constructor would throw
    // std::bad_weak_ptr.
    view->buildViews();
    return view;
}

WNSubscribeView::WNSubscribeView(const ui::Rect& frame) : ui::View(frame) {}

WNSubscribeView::~WNSubscribeView() {
    // The table was given this object as a bare pointer, and tableView is a public shared_ptr that
    // others may still hold, so both links are cut here. A view constructed without create() has
    // no table, hence the check.
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
}

void WNSubscribeView::buildViews() {
    ui::Size size = bounds().size;
    // The header spans the full width and the two panes share what is left. In an 800 by 700 view
    // the column gets {0, 65, 123, 635} and the grid {123, 65, 677, 635}.
    double below = size.height - kHeaderHeight;
    tableView = std::make_shared<ui::TableView>(ui::Rect{0, kHeaderHeight, kColumnWidth, below});
    tableView->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#f1f2f3"));
    tableView->setRowHeight(WNSubscribeMenuCell::kRowHeight);
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    addSubview(tableView);

    headerView = std::make_shared<WNSubscribeHeaderView>(ui::Rect{0, 0, size.width, kHeaderHeight});
    // The callbacks capture a weak pointer, because a strong one would form a cycle: this view
    // owns the button, and the button would own the view.
    auto weakSelf = weakAs<WNSubscribeView>();
    headerView->editButton->addTarget(
        this,
        [weakSelf](ui::Control&) {
            if (auto self = weakSelf.lock()) self->handleEditAction();
        },
        ui::ControlEvent::TouchUpInside);
    addSubview(headerView);

    ui::Rect grid{kColumnWidth, kHeaderHeight, size.width - kColumnWidth, below};
    favoriteView = std::make_shared<PXSortedView>(grid);
    favoriteView->setEdgeInsets({25, 47, 25, 47});
    favoriteView->setItemSize({92, 92});
    favoriteView->setItemSpace(46);
    favoriteView->setLineSpace(46);
    favoriteView->setClipsToBounds(true);
    favoriteView->setKeepGesture(true);
    // Reordering starts switched off. autoFocusMenuItem and updateMenuItems turn it on while the
    // user's own list is shown, since a drag moves entries of subscribeItems_ and not of a group.
    favoriteView->setLongPressEnable(false);
    favoriteView->dataSource = weakAs<WNSubscribeView>();
    favoriteView->delegate = weakAs<WNSubscribeView>();
    addSubview(favoriteView);

    failedView = std::make_shared<WNSubscribeFailedView>(grid);
    addSubview(failedView);

    mineItemView = std::make_shared<WNSubscribeMenuCell>();
    mineItemView->setFrame({0, 0, kColumnWidth, WNSubscribeMenuCell::kRowHeight});
    // This row is a section header and not a table row, so table selection does not cover it. It
    // needs its own tap recognizer, and its look is switched by hand wherever the selection
    // changes.
    mineItemView->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weakSelf](ui::GestureRecognizer&) {
        if (auto self = weakSelf.lock()) self->handleTapAction();
    }));
}

const std::vector<std::shared_ptr<MenuItem>>& WNSubscribeView::subItems() const {
    // Returns a reference to a member, so the result changes when the selection moves or the
    // followed list is edited. Callers that go on to modify the lists copy the item out first.
    return isSelectedMine_ ? subscribeItems_ : groupItems_;
}

// ---- receiving a list

void WNSubscribeView::setMenuItems(std::vector<std::shared_ptr<MenuItem>> items) {
    menuItems_ = std::move(items);
    // The order matters from here on. The own entry must be in place before a default selection is
    // taken by position, both lists must be ready before the reloads, and the table must be
    // reloaded before autoFocusMenuItem selects one of its rows.
    insertMineItemIfNeeded();
    updateSelectedItem();
    updateFavoriteItems();
    tableView->reloadData();
    favoriteView->reloadData();
    autoFocusMenuItem();
    showFailedIfNeeded();
}

void WNSubscribeView::insertMineItemIfNeeded() {
    auto& context = coredata::Stack::shared().defaultContext();
    auto mine = std::dynamic_pointer_cast<MenuItem>(context.importObject(MenuItem::kEntityName, {{"resourceId", 1}}));
    // Without an own entry the list stays as it was received and mineItemView keeps its previous
    // item.
    if (!mine) return;
    // The search compares pointers, so it recognises the same object and not merely an equal
    // resourceId. An entry that is already in the list keeps its position.
    if (std::find(menuItems_.begin(), menuItems_.end(), mine) == menuItems_.end())
        menuItems_.insert(menuItems_.begin(), mine);
    mineItemView->setMenuItem(mine);
}

void WNSubscribeView::updateSelectedItem() {
    // A selection that survives in the new list is kept, along with groupItems_. Otherwise
    // focusOnMine picks index 0, and without it index 1, the first group. A list too short for
    // that gives no selection.
    if (selectedItem_ && std::find(menuItems_.begin(), menuItems_.end(), selectedItem_) != menuItems_.end()) return;
    if (focusOnMine)
        setSelectedItem(menuItems_.empty() ? nullptr : menuItems_.front());
    else
        setSelectedItem(menuItems_.size() < 2 ? nullptr : menuItems_[1]);
}

void WNSubscribeView::setSelectedItem(std::shared_ptr<MenuItem> item) {
    selectedItem_ = std::move(item);
    isSelectedMine_ = selectedItem_ && selectedItem_->resourceType() == MenuItem::kTypeMine;
    // With no selection the header keeps its last title, while the flag turns false and the group
    // list becomes empty.
    if (selectedItem_) headerView->setIsMineItem(isSelectedMine_);
    groupItems_ =
        selectedItem_ && !isSelectedMine_ ? selectedItem_->subMenus() : std::vector<std::shared_ptr<MenuItem>>{};
}

void WNSubscribeView::updateFavoriteItems() { subscribeItems_ = MenuItem::findSubscribeSubItems(); }

void WNSubscribeView::autoFocusMenuItem() {
    favoriteView->setLongPressEnable(isSelectedMine_);
    headerView->editButton->setHidden(!isSelectedMine_);
    if (isSelectedMine_) {
        mineItemView->updateCellState(true);
        return;
    }
    mineItemView->updateCellState(false);
    auto found = std::find(menuItems_.begin(), menuItems_.end(), selectedItem_);
    // A selection at index 0 has no table row, and one that is missing from the list has nothing
    // to highlight.
    if (!selectedItem_ || found == menuItems_.end() || found == menuItems_.begin()) return;
    // Converts a list index to a table row: an item at index 3 is row 2.
    ui::IndexPath path = ui::IndexPath::forRow(static_cast<int>(found - menuItems_.begin()) - 1, 0);
    tableView->selectRowAtIndexPath(path, false, ui::TableViewScrollPosition::None);
    setRowLook(path, true);
}

// ---- changing the selection

void WNSubscribeView::updateMenuItems(const std::shared_ptr<MenuItem>& item) {
    // Tapping the current entry again changes nothing here, so edit mode and the grid's tiles stay
    // as they are.
    if (item == selectedItem_) return;
    // Changing lists ends edit mode. The flag and the new selection are set before reloadData,
    // because sortedViewCellAtIndex passes both on to the tiles.
    isEditing_ = false;
    setSelectedItem(item);
    headerView->editButton->setSelected(false);
    headerView->editButton->setHidden(!isSelectedMine_);
    favoriteView->setLongPressEnable(isSelectedMine_);
    favoriteView->reloadData();
}

void WNSubscribeView::setRowLook(const ui::IndexPath& indexPath, bool selected) {
    // A row without a live cell is skipped, as cellForRowAtIndexPath sets the look from the
    // table's selection when it next supplies that row.
    if (auto cell = std::dynamic_pointer_cast<WNSubscribeMenuCell>(tableView->cellForRowAtIndexPath(indexPath)))
        cell->updateCellState(selected);
}

void WNSubscribeView::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    size_t index = static_cast<size_t>(indexPath.row) + 1;
    if (index >= menuItems_.size()) return;
    updateMenuItems(menuItems_[index]);
    showFailedIfNeeded();
    mineItemView->updateCellState(false);
    favoriteView->contentView()->setContentOffset({0, 0}, false);
    setRowLook(indexPath, true);
}

void WNSubscribeView::didDeselectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    setRowLook(indexPath, false);
}

void WNSubscribeView::handleTapAction() {
    mineItemView->updateCellState(true);
    updateMenuItems(mineItemView->menuItem());
    favoriteView->contentView()->setContentOffset({0, 0}, false);
    // Clears the table's highlight so that the column does not show two selected rows. The look is
    // reset directly, without relying on didDeselectRowAtIndexPath being called.
    if (auto selected = tableView->indexPathForSelectedRow()) {
        tableView->deselectRowAtIndexPath(*selected, false);
        setRowLook(*selected, false);
    }
    showFailedIfNeeded();
}

void WNSubscribeView::handleEditAction() {
    isEditing_ = !headerView->editButton->isSelected();
    headerView->editButton->setSelected(isEditing_);
    // The reload makes the visible tiles pass through updateEditState again with the new flag.
    favoriteView->reloadData();
}

// ---- the column

int WNSubscribeView::numberOfRowsInSection(ui::TableView&, int) {
    // One entry is drawn as the header, so five items give four rows. The empty case is separate
    // because 0 - 1 would give a negative count.
    return menuItems_.empty() ? 0 : static_cast<int>(menuItems_.size()) - 1;
}

std::shared_ptr<ui::TableViewCell> WNSubscribeView::cellForRowAtIndexPath(ui::TableView& table,
                                                                          const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<WNSubscribeMenuCell>(
        table.dequeueReusableCellWithIdentifier(WNSubscribeMenuCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<WNSubscribeMenuCell>();
    auto selected = table.indexPathForSelectedRow();
    // A reused cell still has the look of its former row, so the look is worked out anew from the
    // table's selection.
    cell->updateCellState(selected && selected->row == indexPath.row && selected->section == indexPath.section);
    size_t index = static_cast<size_t>(indexPath.row) + 1;
    cell->setMenuItem(index < menuItems_.size() ? menuItems_[index] : nullptr);
    return cell;
}

std::optional<double> WNSubscribeView::heightForHeaderInSection(ui::TableView&, int) {
    return WNSubscribeMenuCell::kRowHeight;
}

std::shared_ptr<ui::View> WNSubscribeView::viewForHeaderInSection(ui::TableView&, int) { return mineItemView; }

// ---- the grid

long WNSubscribeView::numberOfCellsInsortedView(PXSortedView&) { return static_cast<long>(subItems().size()); }

std::shared_ptr<ui::View> WNSubscribeView::sortedViewCellAtIndex(PXSortedView& grid, size_t index) {
    auto tile = std::dynamic_pointer_cast<WNSubscribeCell>(
        grid.dequeueReusableCellWithIdentifier(WNSubscribeCell::kReuseIdentifier));
    if (!tile) {
        tile = std::make_shared<WNSubscribeCell>();
        auto weakSelf = weakAs<WNSubscribeView>();
        std::weak_ptr<WNSubscribeCell> weakTile = tile;
        // The handler is attached once, when the tile is created, and asks the tile for its item
        // at tap time. Capturing the item instead would act on an old one after the tile is
        // reused. The weak tile pointer keeps the tile from owning itself through its button.
        tile->subscribeButton->addTarget(
            this,
            [weakSelf, weakTile](ui::Control&) {
                auto self = weakSelf.lock();
                auto owner = weakTile.lock();
                if (self && owner) self->didSelectedMenuItem(owner->menuItem());
            },
            ui::ControlEvent::TouchUpInside);
    }
    const auto& items = subItems();
    tile->setMenuItem(index < items.size() ? items[index] : nullptr);
    tile->updateEditState(isEditing_, isSelectedMine_);
    return tile;
}

void WNSubscribeView::sortedViewDidSelectedCellAtIndex(PXSortedView&, long index) {
    const auto& items = subItems();
    if (index < 0 || static_cast<size_t>(index) >= items.size()) return;
    auto item = items[static_cast<size_t>(index)];
    // In a group a tap on the tile toggles following. In the user's own list it is ignored during
    // editing and otherwise goes to the delegate.
    if (!isSelectedMine_) return didSelectedMenuItem(item);
    if (isEditing_) return;
    if (auto listener = delegate.lock()) listener->subscribeViewDidSelectedItem(*this, item);
}

void WNSubscribeView::didSelectedMenuItem(const std::shared_ptr<MenuItem>& item) {
    if (!item) return;
    bool wasFollowed = item->isFavorated();
    item->setValue("isFavorated", !wasFollowed);
    if (wasFollowed) {
        subscribeItems_.erase(std::remove(subscribeItems_.begin(), subscribeItems_.end(), item), subscribeItems_.end());
    } else {
        subscribeItems_.push_back(item);
        // The animation has to start before reloadData below, because it copies the tile now
        // showing the item and needs its current frame.
        subscribeAnimationWithItem(item);
    }
    // Closes the gap left by an unfollowed entry: with 3, 4 and 5 in use, removing the middle one
    // leaves 3 and 4. The removed item's own orderNumber is not touched.
    updateOrderNumber();
    favoriteView->reloadData();
    showFailedIfNeeded();
    WNAnalyticsService::appMymatchCompetitionClick(idText(*item));
}

void WNSubscribeView::sortedViewWillBeginSorting(PXSortedView& grid) {
    if (isEditing_) return;
    // A long press enters edit mode by updating the visible tiles in place, without a reload as
    // the drag begins. Tiles supplied later get the same state from isEditing_.
    for (auto& cell : grid.visibleCells())
        if (auto tile = std::dynamic_pointer_cast<WNSubscribeCell>(cell)) tile->updateEditState(true, isSelectedMine_);
    isEditing_ = true;
    headerView->editButton->setSelected(true);
}

void WNSubscribeView::sortedViewMoveItemAtIndex(PXSortedView&, long from, long to) {
    if (from < 0 || to < 0 || static_cast<size_t>(from) >= subscribeItems_.size() ||
        static_cast<size_t>(to) >= subscribeItems_.size())
        return;
    // The item is copied before the erase, and "to" counts in the list without it. Moving index 0
    // to 2 in A, B, C, D gives B, C, A, D. An insert at the old last index is still valid, since
    // it then equals the shortened size.
    auto item = subscribeItems_[static_cast<size_t>(from)];
    subscribeItems_.erase(subscribeItems_.begin() + from);
    subscribeItems_.insert(subscribeItems_.begin() + to, item);
    updateOrderNumber();
    WNAnalyticsService::appMymatchCompetitionMove(idText(*item));
}

void WNSubscribeView::showFailedIfNeeded() { failedView->setHidden(!(isSelectedMine_ && subscribeItems_.empty())); }

void WNSubscribeView::updateOrderNumber() {
    // Rewrites the whole sequence from list position, so the numbers stay consecutive after an
    // insert, a removal or a move.
    for (size_t i = 0; i < subscribeItems_.size(); ++i)
        subscribeItems_[i]->setValue("orderNumber", kFirstOrderNumber + static_cast<int64_t>(i));
}

// A copy of the tile flies into the "我关注的" row, shrinking and fading.
void WNSubscribeView::subscribeAnimationWithItem(const std::shared_ptr<MenuItem>& item) {
    const auto& items = subItems();
    auto found = std::find(items.begin(), items.end(), item);
    // If the item or its tile is not on show, just the flight is dropped; the follow itself has
    // already been recorded.
    if (found == items.end()) return;
    auto tile = std::dynamic_pointer_cast<WNSubscribeCell>(favoriteView->sortedCellAtIndex(found - items.begin()));
    if (!tile || !tile->superview()) return;
    auto flying = tile->copy();
    flying->subscribeButton->setHidden(true);
    // The copy is added to this view and not to the grid, so the frame is converted from the
    // tile's superview. That also lets it leave the grid, which clips its contents.
    flying->setFrame(tile->superview()->convertRectTo(tile->frame(), this));
    addSubview(flying);
    ui::Rect row = mineItemView->frame();
    // The target is the centre of the header row. If that row is not in a view tree, the centre is
    // computed from the fixed sizes as x 61.5, y 92.5.
    ui::Point target = mineItemView->superview()
                           ? mineItemView->superview()->convertPointTo(
                                 {row.origin.x + row.size.width / 2, row.origin.y + row.size.height / 2}, this)
                           : ui::Point{kColumnWidth / 2, kHeaderHeight + WNSubscribeMenuCell::kRowHeight / 2};
    std::weak_ptr<WNSubscribeCell> weakCopy = flying;
    ui::View::animate(
        1.0,
        [flying, target] {
            flying->setTransform(ui::AffineTransform::makeScale(0.1, 0.1));
            flying->setCenter(target);
            flying->setAlpha(0.5);
        },
        [weakCopy](bool) {
            if (auto copy = weakCopy.lock()) {
                copy->layer().removeAllAnimations();
                copy->removeFromSuperview();
            }
        });
}
