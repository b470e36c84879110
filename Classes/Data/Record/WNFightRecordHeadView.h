#pragma once
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/ui/View.h"

class Team;
class WNActionTopTitleView;
class WNFootballCensusHeaderView;
class WNFormHeaderView;
namespace ui {
class ImageView;
class Label;
}  // namespace ui

// The head-to-head summary of a match's two teams: wins of the first team,
// draws and wins of the second as three bars between the two logos, over
// the column titles of the past meetings. Empty, only its top strip shows.
class WNFightRecordHeadView : public ui::View {
public:
    static constexpr double kFullLength = 268;   // design width the three bars share
    static constexpr double kShortest = 40;      // no bar is shorter
    static constexpr double kLongestSide = 114;  // a side bar is longer only when it has every meeting
    static constexpr double kAllMeetings = 188;  // a side bar that has every meeting

    WNFightRecordHeadView();

    void setHomeTeam(std::shared_ptr<Team> team) { homeTeam_ = std::move(team); }
    void setAwayTeam(std::shared_ptr<Team> team) { awayTeam_ = std::move(team); }
    // The totals "homeWin", "homeFlat", "awayWin"; set the teams first.
    void setRecordData(nlohmann::json totals);
    void setIsEmpty(bool empty);
    void refreshBarState();

    const std::shared_ptr<Team>& homeTeam() const { return homeTeam_; }
    const std::shared_ptr<Team>& awayTeam() const { return awayTeam_; }
    const nlohmann::json& recordData() const { return recordData_; }
    bool isEmpty() const { return isEmpty_; }
    double leftBarWidth() const { return leftBarWidht_; }
    double rightBarWidth() const { return rightBarWidht_; }
    double midBarWidth() const;
    const std::shared_ptr<ui::ImageView>& leftSocreBar() const { return leftSocreBar_; }
    const std::shared_ptr<ui::ImageView>& midSocreBar() const { return midSocreBar_; }
    const std::shared_ptr<ui::ImageView>& rightSocreBar() const { return rightSocreBar_; }
    const std::shared_ptr<ui::Label>& leftSocreLabel() const { return leftSocreLabel_; }
    const std::shared_ptr<ui::Label>& midSocreLabel() const { return midSocreLabel_; }
    const std::shared_ptr<ui::Label>& rightSocreLabel() const { return rightSocreLabel_; }
    const std::shared_ptr<WNFootballCensusHeaderView>& censusHeaderView() const { return censusHeaderView_; }
    const std::shared_ptr<WNActionTopTitleView>& titleView() const { return titleView_; }
    const std::shared_ptr<ui::View>& contentView() const { return contentView_; }
    const std::shared_ptr<WNFormHeaderView>& formHeaderView() const { return formHeaderView_; }
    void layoutSubviews() override;
    std::string className() const override { return "WNFightRecordHeadView"; }

private:
    void buildContent();
    void layoutContent();

    double leftBarWidht_;
    double rightBarWidht_;
    bool isEmpty_ = false;
    nlohmann::json recordData_;
    std::shared_ptr<Team> homeTeam_, awayTeam_;
    std::shared_ptr<WNFootballCensusHeaderView> censusHeaderView_;
    std::shared_ptr<WNActionTopTitleView> titleView_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::View> leftIconHandView_, rightconHandView_;
    std::shared_ptr<ui::ImageView> leftIconImage_, rightIconImage_;
    std::shared_ptr<ui::ImageView> leftSocreBar_, midSocreBar_, rightSocreBar_;
    std::shared_ptr<ui::Label> leftSocreLabel_, midSocreLabel_, rightSocreLabel_;
    std::shared_ptr<WNFormHeaderView> formHeaderView_;
};
