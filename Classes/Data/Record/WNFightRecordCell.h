#pragma once
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/ui/TableViewCell.h"

class Team;
namespace ui {
class Label;
}

// One past meeting of the two teams of a match, told from the left team:
// each side's ground, the date, the score over the first-half score, the
// competition.
class WNFightRecordCell : public ui::TableViewCell {
public:
    WNFightRecordCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    void setLeftTeam(std::shared_ptr<Team> team) { leftTeam_ = std::move(team); }
    void setRightTeam(std::shared_ptr<Team> team) { rightTeam_ = std::move(team); }
    // Set the teams first: they decide which competitor is on the left.
    void setRecordData(nlohmann::json meeting);

    const std::shared_ptr<Team>& leftTeam() const { return leftTeam_; }
    const std::shared_ptr<Team>& rightTeam() const { return rightTeam_; }
    const nlohmann::json& recordData() const { return recordData_; }
    const std::shared_ptr<ui::Label>& leftHomeAway() const { return leftHomeAway_; }
    const std::shared_ptr<ui::Label>& rightHomeAway() const { return rightHomeAway_; }
    const std::shared_ptr<ui::Label>& matchDate() const { return matchDate_; }
    const std::shared_ptr<ui::Label>& matchScore() const { return matchScore_; }
    const std::shared_ptr<ui::Label>& matchName() const { return matchName_; }
    const std::shared_ptr<ui::Label>& halfScore() const { return halfScore_; }
    void layoutSubviews() override;
    std::string className() const override { return "WNFightRecordCell"; }

private:
    nlohmann::json recordData_;
    std::shared_ptr<Team> leftTeam_, rightTeam_;
    std::shared_ptr<ui::Label> leftHomeAway_, rightHomeAway_, matchDate_, matchScore_, matchName_, halfScore_;
};
