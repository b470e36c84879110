#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"

class Player;

// Base of the line-up tables: no separators, no scrolling of its own (the
// page scrolls), a clear background, and the players it lists in order.
class WNSquadsTable : public ui::TableView {
public:
    WNSquadsTable(const ui::Rect& frame, ui::TableViewStyle style);
    std::string className() const override { return "WNSquadsTable"; }

    const std::vector<std::shared_ptr<Player>>& listArray() const { return listArray_; }

protected:
    void setListArray(std::vector<std::shared_ptr<Player>> players) { listArray_ = std::move(players); }

private:
    void loadBaseSettings();

    std::vector<std::shared_ptr<Player>> listArray_;
};
