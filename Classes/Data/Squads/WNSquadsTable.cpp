#include "Classes/Data/Squads/WNSquadsTable.h"

WNSquadsTable::WNSquadsTable(const ui::Rect& frame, ui::TableViewStyle style) : ui::TableView(frame, style) {
    loadBaseSettings();
}

void WNSquadsTable::loadBaseSettings() {
    setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    setShowsVerticalScrollIndicator(true);
    setScrollEnabled(false);
    setBackgroundColor(ui::Color::clearColor());
}
