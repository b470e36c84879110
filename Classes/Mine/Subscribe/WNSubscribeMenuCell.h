#pragma once
#include <memory>

#include "platform/ui/TableViewCell.h"

class MenuItem;

// A row of the editor's left column: "我关注的" or a competition group.
class WNSubscribeMenuCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "live.subscribe.cell";
    static constexpr double kRowHeight = 55;

    WNSubscribeMenuCell();

    const std::shared_ptr<MenuItem>& menuItem() const { return menuItem_; }
    void setMenuItem(std::shared_ptr<MenuItem> item);
    // The selected look (accent bar, white) or the plain one.
    void updateCellState(bool selected);
    bool isShownSelected() const { return shownSelected_; }

    std::shared_ptr<ui::View> attachView;
    std::shared_ptr<ui::View> seperatorView;
    std::shared_ptr<ui::View> rightSeperator;

    void layoutSubviews() override;

private:
    std::shared_ptr<MenuItem> menuItem_;
    bool shownSelected_ = false;
};
