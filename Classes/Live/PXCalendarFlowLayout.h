#pragma once
#include "platform/ui/CollectionViewFlowLayout.h"

// The grid of the month calendar: 84 x 79 point days, 6 points apart,
// scrolling vertically.
class PXCalendarFlowLayout : public ui::CollectionViewFlowLayout {
public:
    PXCalendarFlowLayout() {
        itemSize = {84, 79};
        minimumLineSpacing = 6;
        minimumInteritemSpacing = 6;
        scrollDirection = ui::CollectionViewScrollDirection::Vertical;
    }
};
