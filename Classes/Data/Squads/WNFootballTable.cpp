#include "Classes/Data/Squads/WNFootballTable.h"

#include "Classes/Data/Squads/WNFootballCell.h"
#include "platform/ui/Screen.h"

namespace {

template <typename Cell>
std::shared_ptr<Cell> dequeue(ui::TableView& table, const char* identifier) {
    auto cell = std::dynamic_pointer_cast<Cell>(table.dequeueReusableCellWithIdentifier(identifier));
    return cell ? cell : ui::make<Cell>(ui::TableViewCellStyle::Default, identifier);
}

}  // namespace

WNFootballTable::WNFootballTable(const ui::Rect& frame) : WNSquadsTable(frame, ui::TableViewStyle::Plain) {
    setDataSource(this);
    setDelegate(this);
}

void WNFootballTable::reloadDataWithArray(const std::vector<std::shared_ptr<Player>>& players) {
    setListArray(players);
    reloadData();
}

void WNFootballTable::reloadFrame(bool) {
    ui::Rect now = frame();
    setFrame(
        {now.origin.x, now.origin.y, now.width(), static_cast<double>(listArray().size()) * ui::hScale(kRowHeight)});
}

int WNFootballTable::numberOfRowsInSection(ui::TableView&, int) { return static_cast<int>(listArray().size()); }

std::shared_ptr<ui::TableViewCell> WNFootballTable::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    return makeRow(path.row);
}

std::shared_ptr<ui::TableViewCell> WNFootballTable::makeRow(int) {
    return dequeue<WNFootballCell>(*this, "WNFootballCellID");
}

std::shared_ptr<ui::TableViewCell> WNFootballSquadsTable::makeRow(int row) {
    auto cell = dequeue<WNFootballSquadsCell>(*this, "WNFootballSquadsCellID");
    cell->loadDataWithPlayer(listArray()[row]);
    return cell;
}

std::shared_ptr<ui::TableViewCell> WNWNFootballSubstitutionTable::makeRow(int row) {
    auto cell = dequeue<WNFootballSubstitutionCell>(*this, "WNFootballSubstitutionCellID");
    cell->loadDataWithPlayer(listArray()[row]);
    return cell;
}

std::optional<double> WNFootballTable::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return ui::hScale(kRowHeight);
}

void WNFootballTable::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
}
