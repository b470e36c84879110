#pragma once
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/ui/TableViewCell.h"

class Team;

// One recent match of a team, seen from that team.
class WNNearRecordCell : public ui::TableViewCell {
public:
    using ui::TableViewCell::TableViewCell;

    void setTeam(std::shared_ptr<Team> team) { team_ = std::move(team); }
    void setRecordData(nlohmann::json match) { recordData_ = std::move(match); }

    const std::shared_ptr<Team>& team() const { return team_; }
    const nlohmann::json& recordData() const { return recordData_; }
    std::string className() const override { return "WNNearRecordCell"; }

private:
    std::shared_ptr<Team> team_;
    nlohmann::json recordData_;
};
