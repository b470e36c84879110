#pragma once
#include <memory>
#include <string>

#include "platform/ui/CollectionViewCell.h"

class Match;
namespace ui {
class Button;
}

class WNMineBaseCollectionCellDelegate {
public:
    virtual ~WNMineBaseCollectionCellDelegate() = default;
    // The cell's minus button was tapped.
    virtual void cellButtonClickToDeleteWithIndex(const ui::IndexPath& indexPath) = 0;
};

// An item of the Mine tab's collection pages: the subclasses' card in
// borderView and the minus button that edit mode shows at the top-right
// corner. Built at its item size, which every item of a page shares.
class WNMineBaseCollectionCell : public ui::CollectionViewCell {
public:
    static constexpr double kCellButtonSize = 22;

    WNMineBaseCollectionCell(std::string reuseIdentifier, ui::Size itemSize);

    std::shared_ptr<ui::Button> cellButton;
    ui::IndexPath indexPath;
    // The card's content frame, made by the subclasses.
    std::shared_ptr<ui::View> borderView;
    // The reservation cells' match; empty in the favourites cells.
    std::shared_ptr<Match> match;
    // Not owned: the page, which outlives its grid's cells.
    WNMineBaseCollectionCellDelegate* baseDelegate = nullptr;

    // Shows the minus button in edit mode, hides it otherwise.
    void loadBaseCellButton(bool edit);
    void cellButtonClickToDelete();

private:
    void loadBaseCellButton();
};
