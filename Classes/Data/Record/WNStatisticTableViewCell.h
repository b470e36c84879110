#pragma once
#include <memory>
#include <string>
#include <vector>

#include "NetworkService/Model/Statistic.h"
#include "platform/ui/TableViewCell.h"

class Team;
class WNStatisticSocreBar;
namespace ui {
class Label;
}

// One of the twelve statistics rows of a football match: the name in the
// middle, each team's figure at its edge, and a bar whose halves grow from
// the middle in proportion to the two figures.
class WNStatisticTableViewCell : public ui::TableViewCell {
public:
    static constexpr int kRowCount = 12;
    static constexpr double kHalfBarLength = 155;  // design width of a half-bar at 100 %
    static constexpr double kInitialBarLength = 60;

    WNStatisticTableViewCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    void setLeftTeam(std::shared_ptr<Team> team) { leftTeam_ = std::move(team); }
    void setRightTeam(std::shared_ptr<Team> team) { rightTeam_ = std::move(team); }
    void setRow(int row) { row_ = row; }
    // The match's two models, in any order: each goes to its team's side.
    void setStatisticArray(std::vector<Statistic> statistics);

    static std::string nameOfRow(int row);

    const std::shared_ptr<Team>& leftTeam() const { return leftTeam_; }
    const std::shared_ptr<Team>& rightTeam() const { return rightTeam_; }
    int row() const { return row_; }
    const std::vector<Statistic>& statisticArray() const { return statisticArray_; }
    double leftBarLength() const { return leftBarLength_; }
    double rightBarLength() const { return rightBarLength_; }
    const std::shared_ptr<ui::Label>& leftScoreLabel() const { return leftScoreLabel_; }
    const std::shared_ptr<ui::Label>& rightScoreLabel() const { return rightScoreLabel_; }
    const std::shared_ptr<ui::Label>& statisticName() const { return statisticName_; }
    const std::shared_ptr<WNStatisticSocreBar>& leftScoreBar() const { return leftScoreBar_; }
    const std::shared_ptr<WNStatisticSocreBar>& rightScoreBar() const { return rightScoreBar_; }
    void layoutSubviews() override;
    std::string className() const override { return "WNStatisticTableViewCell"; }

private:
    void setScoreBarState();

    double leftBarLength_;
    double rightBarLength_;
    int row_ = 0;
    std::vector<Statistic> statisticArray_;
    std::shared_ptr<Team> leftTeam_, rightTeam_;
    std::shared_ptr<ui::View> bottmonLine_;
    std::shared_ptr<ui::Label> leftScoreLabel_;
    std::shared_ptr<WNStatisticSocreBar> leftScoreBar_;
    std::shared_ptr<ui::Label> statisticName_;
    std::shared_ptr<WNStatisticSocreBar> rightScoreBar_;
    std::shared_ptr<ui::Label> rightScoreLabel_;
};
