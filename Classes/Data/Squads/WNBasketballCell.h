#pragma once
#include <string>

#include "Classes/Data/Squads/WNSquadsCell.h"

// A basketball line-up row; the base row as it stands.
class WNBasketballCell : public WNSquadsCell {
public:
    using WNSquadsCell::WNSquadsCell;
    std::string className() const override { return "WNBasketballCell"; }
};

// A basketball starter's row.
class WNBasketballSquadsCell : public WNBasketballCell {
public:
    using WNBasketballCell::WNBasketballCell;
    std::string className() const override { return "WNBasketballSquadsCell"; }
};
