#pragma once
#include <cstdint>
#include <vector>

#include "platform/foundation/Date.h"

// A month choice of the live hall: the chosen day and the month's episode
// counts (element i is day i + 1).
class HallInfo {
public:
    HallInfo() = default;
    HallInfo(foundation::Date date, std::vector<int64_t> matchItems) : date(date), matchItems(std::move(matchItems)) {}

    foundation::Date date;
    std::vector<int64_t> matchItems;
};
