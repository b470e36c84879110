#pragma once
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"

namespace ui {

class TableView;
class TableViewCell;

// Supplies a table view's sections, rows and cells. The counts and the cell
// are required; the rest is optional.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;

    virtual int numberOfSectionsInTableView(TableView& tableView) { return 1; }
    virtual int numberOfRowsInSection(TableView& tableView, int section) = 0;
    // Normally a cell dequeued from the table view, configured for the row.
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) = 0;
    // Empty: the section has no title header (footer).
    virtual std::string titleForHeaderInSection(TableView& tableView, int section) { return {}; }
    virtual std::string titleForFooterInSection(TableView& tableView, int section) { return {}; }
};

}  // namespace ui
