#pragma once
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/TableViewCell.h"

class Team;

// One of the twelve rows of a football match's statistics: the row's
// figure of the left team against the right team's. It keeps what it is
// given; the drawn figures come with the sports data pages.
class WNStatisticTableViewCell : public ui::TableViewCell {
public:
    using ui::TableViewCell::TableViewCell;

    void setLeftTeam(std::shared_ptr<Team> team) { leftTeam_ = std::move(team); }
    void setRightTeam(std::shared_ptr<Team> team) { rightTeam_ = std::move(team); }
    // Which of the twelve statistics, 0 first.
    void setRow(int row) { row_ = row; }
    // The two teams' records, left team first.
    void setStatisticArray(std::vector<nlohmann::json> records) { records_ = std::move(records); }

    const std::shared_ptr<Team>& leftTeam() const { return leftTeam_; }
    const std::shared_ptr<Team>& rightTeam() const { return rightTeam_; }
    int row() const { return row_; }
    const std::vector<nlohmann::json>& statisticArray() const { return records_; }
    std::string className() const override { return "WNStatisticTableViewCell"; }

private:
    std::shared_ptr<Team> leftTeam_, rightTeam_;
    int row_ = 0;
    std::vector<nlohmann::json> records_;
};
