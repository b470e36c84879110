#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Classes/Data/Squads/WNSquadsTable.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

// A football line-up table: one 28 h row per player, as tall as its rows,
// its own data source and delegate.
class WNFootballTable : public WNSquadsTable, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 28;

    explicit WNFootballTable(const ui::Rect& frame);

    void reloadDataWithArray(const std::vector<std::shared_ptr<Player>>& players);
    // Height = rows x 28 h; origin and width kept.
    void reloadFrame(bool starters);

    std::string className() const override { return "WNFootballTable"; }

    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

protected:
    virtual std::shared_ptr<ui::TableViewCell> makeRow(int row);
};

// The starters of one team.
class WNFootballSquadsTable : public WNFootballTable {
public:
    using WNFootballTable::WNFootballTable;
    std::string className() const override { return "WNFootballSquadsTable"; }

protected:
    std::shared_ptr<ui::TableViewCell> makeRow(int row) override;
};

// The substitutes of one team.
class WNWNFootballSubstitutionTable : public WNFootballTable {
public:
    using WNFootballTable::WNFootballTable;
    std::string className() const override { return "WNWNFootballSubstitutionTable"; }

protected:
    std::shared_ptr<ui::TableViewCell> makeRow(int row) override;
};
