#pragma once
#include <string>

#include "Classes/Data/Squads/WNSquadsTable.h"

// A basketball line-up table. No page lists basketball players yet, so it
// is the base table as it stands.
class WNBasketballTable : public WNSquadsTable {
public:
    using WNSquadsTable::WNSquadsTable;
    std::string className() const override { return "WNBasketballTable"; }
};

// The starters of one basketball team.
class WNBasketballSquadsTable : public WNBasketballTable {
public:
    using WNBasketballTable::WNBasketballTable;
    std::string className() const override { return "WNBasketballSquadsTable"; }
};
