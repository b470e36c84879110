#pragma once
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/ui/TableViewCell.h"

namespace ui {
class Label;
}

// One upcoming match of a team: date, home side, "-" for the score to come,
// away side, competition.
class WNFutureRecordCell : public ui::TableViewCell {
public:
    WNFutureRecordCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    void setRecordData(nlohmann::json match);

    const nlohmann::json& recordData() const { return recordData_; }
    const std::shared_ptr<ui::Label>& matchDate() const { return matchDate_; }
    const std::shared_ptr<ui::Label>& homeTeam() const { return homeTeam_; }
    const std::shared_ptr<ui::Label>& matchScore() const { return matchScore_; }
    const std::shared_ptr<ui::Label>& awayTeam() const { return awayTeam_; }
    const std::shared_ptr<ui::Label>& matchName() const { return matchName_; }
    void layoutSubviews() override;
    std::string className() const override { return "WNFutureRecordCell"; }

private:
    nlohmann::json recordData_;
    std::shared_ptr<ui::Label> matchDate_, homeTeam_, matchScore_, awayTeam_, matchName_;
};
