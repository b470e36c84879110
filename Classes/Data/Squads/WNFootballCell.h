#pragma once
#include <memory>
#include <string>

#include "Classes/Data/Squads/WNSquadsCell.h"

class Player;
namespace ui {
class Label;
}

// One player of a line-up table: a coloured position tag, the name and the
// shirt number.
class WNFootballCell : public WNSquadsCell {
public:
    // The position class of the tag: 0 for a substitute or an unknown
    // position, then goalkeeper, defender, midfielder, forward.
    enum Type : unsigned { kSubstitute = 0, kGoalkeeper, kDefender, kMidfielder, kForward };

    WNFootballCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    void loadDataWithPlayer(const std::shared_ptr<Player>& player);
    void loadPositionWithPlayer(const std::shared_ptr<Player>& player);

    unsigned type() const { return type_; }
    const std::shared_ptr<ui::Label>& positionLabel() const { return positionLabel_; }
    const std::shared_ptr<ui::Label>& playerName() const { return playerName_; }
    const std::shared_ptr<ui::Label>& numberLabel() const { return numberLabel_; }
    std::string className() const override { return "WNFootballCell"; }

protected:
    std::shared_ptr<ui::Label> positionLabel_;

private:
    unsigned type_ = kSubstitute;
    std::shared_ptr<ui::Label> playerName_, numberLabel_;
    std::shared_ptr<ui::View> upLine_;
};

// A starter's row.
class WNFootballSquadsCell : public WNFootballCell {
public:
    using WNFootballCell::WNFootballCell;
    std::string className() const override { return "WNFootballSquadsCell"; }
};

// A substitute's row: the tag's text is dark grey.
class WNFootballSubstitutionCell : public WNFootballCell {
public:
    WNFootballSubstitutionCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    std::string className() const override { return "WNFootballSubstitutionCell"; }
};
