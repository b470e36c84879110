#pragma once
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/ui/TableViewCell.h"

class Team;
namespace ui {
class ImageView;
class Label;
}  // namespace ui

// One recent match of a team: date, home side, score over the first-half
// score, away side, competition, and whether the block's team won it.
class WNNearRecordCell : public ui::TableViewCell {
public:
    enum class Mark { Win, Draw, Lose };

    WNNearRecordCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    // The block's team; set it before the match, whose mark depends on it.
    void setTeam(std::shared_ptr<Team> team) { team_ = std::move(team); }
    void setRecordData(nlohmann::json match);

    static const char* imageNameOfMark(Mark mark);

    const std::shared_ptr<Team>& team() const { return team_; }
    const nlohmann::json& recordData() const { return recordData_; }
    Mark mark() const { return mark_; }
    const std::shared_ptr<ui::Label>& matchDate() const { return matchDate_; }
    const std::shared_ptr<ui::Label>& homeTeam() const { return homeTeam_; }
    const std::shared_ptr<ui::Label>& matchScore() const { return matchScore_; }
    const std::shared_ptr<ui::Label>& halfScore() const { return halfScore_; }
    const std::shared_ptr<ui::Label>& awayTeam() const { return awayTeam_; }
    const std::shared_ptr<ui::Label>& matchName() const { return matchName_; }
    const std::shared_ptr<ui::ImageView>& resultImage() const { return resultImage_; }
    void layoutSubviews() override;
    std::string className() const override { return "WNNearRecordCell"; }

private:
    nlohmann::json recordData_;
    std::shared_ptr<Team> team_;
    Mark mark_ = Mark::Draw;
    std::shared_ptr<ui::Label> matchDate_, homeTeam_, matchScore_, halfScore_, awayTeam_, matchName_;
    std::shared_ptr<ui::ImageView> resultImage_;
};
