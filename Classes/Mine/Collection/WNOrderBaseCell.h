#pragma once
#include <memory>
#include <string>

#include "Classes/Mine/Collection/WNMineBaseCollectionCell.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

// A reservation card of My reservations: a white card split by a vertical
// line; the right part holds the state tag, the start time and the
// competition. The subclasses fill the left part.
class WNOrderBaseCell : public WNMineBaseCollectionCell {
public:
    // matchType values.
    static constexpr int kNotStarted = 0;
    static constexpr int kStartPassed = 1;
    static constexpr int kFinished = 2;

    explicit WNOrderBaseCell(std::string reuseIdentifier);

    // Two columns in the right pane, less the minus button's overhang.
    static ui::Size itemSize();
    // The card's height inside the item.
    static double cardHeight();

    // Listed as: 0 unfinished and not started, 1 unfinished with its start
    // passed, 2 finished.
    int matchType = kNotStarted;
    std::shared_ptr<ui::View> middleLine;
    std::shared_ptr<ui::ImageView> orderPag;
    std::shared_ptr<ui::Label> orderPagTitle;
    std::shared_ptr<ui::Label> timeLabel;
    std::shared_ptr<ui::Label> categoryName;
    // x of the middle line in the card.
    double left;
    double middleLineWidth = 0.5;

    // Section 1 lists finished matches; every other section unfinished ones.
    void loadCellTypeWithIndexPath(const ui::IndexPath& indexPath);
    virtual void loadDataWithMacth(const std::shared_ptr<Match>& match);

protected:
    std::shared_ptr<ui::ImageView> makePicture(const ui::Rect& frame) const;

private:
    void loadBaseReset();
    void loadRightPart();
    void loadPagTittleWithStatus(const Match& match);
};
