#pragma once
#include "Classes/Mine/Collection/WNOrderBaseCell.h"

// A reservation of an event without two sides: its picture fills the left part.
class WNOrderNotAgainstCell : public WNOrderBaseCell {
public:
    static constexpr const char* kIdentifier = "OrderNotAgainstCollectionCellID";

    explicit WNOrderNotAgainstCell(std::string reuseIdentifier = kIdentifier);

    std::shared_ptr<ui::ImageView> pictureView;

    void loadDataWithMacth(const std::shared_ptr<Match>& match) override;
};
