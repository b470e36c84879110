#pragma once
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/ui/TableViewCell.h"

class Team;

// One past meeting of the two teams of a match.
class WNFightRecordCell : public ui::TableViewCell {
public:
    using ui::TableViewCell::TableViewCell;

    void setLeftTeam(std::shared_ptr<Team> team) { leftTeam_ = std::move(team); }
    void setRightTeam(std::shared_ptr<Team> team) { rightTeam_ = std::move(team); }
    void setRecordData(nlohmann::json meeting) { recordData_ = std::move(meeting); }

    const std::shared_ptr<Team>& leftTeam() const { return leftTeam_; }
    const std::shared_ptr<Team>& rightTeam() const { return rightTeam_; }
    const nlohmann::json& recordData() const { return recordData_; }
    std::string className() const override { return "WNFightRecordCell"; }

private:
    std::shared_ptr<Team> leftTeam_, rightTeam_;
    nlohmann::json recordData_;
};
