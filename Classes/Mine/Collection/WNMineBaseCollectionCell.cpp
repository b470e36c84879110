#include "Classes/Mine/Collection/WNMineBaseCollectionCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

WNMineBaseCollectionCell::WNMineBaseCollectionCell(std::string reuseIdentifier, ui::Size itemSize)
    : ui::CollectionViewCell(std::move(reuseIdentifier)) {
    setFrame({0, 0, itemSize.width, itemSize.height});
    loadBaseCellButton();
}

void WNMineBaseCollectionCell::loadBaseCellButton() {
    cellButton = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    cellButton->setFrame({bounds().size.width - kCellButtonSize, 0, kCellButtonSize, kCellButtonSize});
    cellButton->setClipsToBounds(true);
    auto minus = ui::Image::named("live_editor_btn_minus");
    cellButton->setImage(minus, ui::ControlState::Normal);
    cellButton->setImage(minus, ui::ControlState::Highlighted);
    cellButton->addTarget(
        this, [this](ui::Control&) { cellButtonClickToDelete(); }, ui::ControlEvent::TouchUpInside);
    addSubview(cellButton);
    cellButton->setHidden(true);
}

void WNMineBaseCollectionCell::loadBaseCellButton(bool edit) { cellButton->setHidden(!edit); }

void WNMineBaseCollectionCell::cellButtonClickToDelete() {
    if (baseDelegate) baseDelegate->cellButtonClickToDeleteWithIndex(indexPath);
}
