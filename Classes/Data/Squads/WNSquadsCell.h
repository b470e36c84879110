#pragma once
#include <string>

#include "platform/ui/TableViewCell.h"

// Base of the line-up rows; the football and basketball rows grow from it.
class WNSquadsCell : public ui::TableViewCell {
public:
    using ui::TableViewCell::TableViewCell;
    std::string className() const override { return "WNSquadsCell"; }
};
