#pragma once
#include <memory>
#include <optional>

#include "platform/ui/Geometry.h"
#include "platform/ui/ScrollViewDelegate.h"

namespace ui {

class TableView;
class TableViewCell;
class View;

// Heights, section views, display and selection events of a table view, on
// top of its scrolling. Every method is optional: an empty optional (or a
// null view) means "not implemented", and the table uses its own value.
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        return std::nullopt;
    }
    virtual std::optional<double> heightForHeaderInSection(TableView& tableView, int section) { return std::nullopt; }
    virtual std::optional<double> heightForFooterInSection(TableView& tableView, int section) { return std::nullopt; }
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView& tableView, int section) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView& tableView, int section) { return nullptr; }

    // Before the cell is put on screen for the row, and after it left.
    virtual void willDisplayCell(TableView& tableView, TableViewCell& cell, const IndexPath& indexPath) {}
    virtual void didEndDisplayingCell(TableView& tableView, TableViewCell& cell, const IndexPath& indexPath) {}

    virtual bool shouldHighlightRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) { return true; }
    virtual void didHighlightRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    virtual void didUnhighlightRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    // May redirect the selection to another row, or refuse it (empty).
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        return indexPath;
    }
    virtual void didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    virtual std::optional<IndexPath> willDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        return indexPath;
    }
    virtual void didDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
};

}  // namespace ui
