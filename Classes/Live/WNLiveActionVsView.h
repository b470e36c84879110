#pragma once
#include <cstdint>
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui
class Match;
class Team;

// The versus block at the top of the match's details tab: both teams' logos
// and names, the state above the score (or "VS"), and under it the pre-match
// support rate as a two-coloured bar, the left team blue, the right yellow.
class WNLiveActionVsView : public ui::View {
public:
    explicit WNLiveActionVsView(std::shared_ptr<Match> match);
    ~WNLiveActionVsView() override;

    // The height the block needs, the support section counted even hidden.
    static double liveActionVsViewHeight();

    void refreshView(std::shared_ptr<Match> match);
    // state is a Match liveStatus value.
    void refreshScore(int64_t state, int64_t leftScore, int64_t rightScore);
    // Shows the left team's share (0 to 1) and the right team's rest.
    void showPercentWithPercent(double percent);
    // Shows the shares of two vote counts; the whole percents are worked out
    // in integers, so 29 against 71 reads 29% and 71%.
    void showPercentWithVotes(int64_t leftVotes, int64_t rightVotes);
    // Keeps the match; the sides are picked again only for another matchId.
    void setMatch(std::shared_ptr<Match> match);

    void layoutSubviews() override;

    const std::shared_ptr<Match>& match() const { return match_; }
    const std::shared_ptr<Team>& leftTeam() const { return leftTeam_; }
    const std::shared_ptr<Team>& rightTeam() const { return rightTeam_; }
    double percent() const { return percent_; }
    const std::shared_ptr<ui::ImageView>& leftTeamIcon() const { return leftTeamIcon_; }
    const std::shared_ptr<ui::ImageView>& rightTeamIcon() const { return rightTeamIcon_; }
    const std::shared_ptr<ui::Label>& leftTeamName() const { return leftTeamName_; }
    const std::shared_ptr<ui::Label>& rightTeamName() const { return rightTeamName_; }
    const std::shared_ptr<ui::Label>& tipLabel() const { return tipLabel_; }
    const std::shared_ptr<ui::Label>& scoreLabel() const { return scoreLabel_; }
    const std::shared_ptr<ui::Label>& supportLabelTitle() const { return supportLabelTitle_; }
    const std::shared_ptr<ui::Label>& leftRateLabel() const { return leftRateLabel_; }
    const std::shared_ptr<ui::Label>& rightRateLabel() const { return rightRateLabel_; }
    const std::shared_ptr<ui::View>& percentView() const { return percentView_; }
    const std::shared_ptr<ui::View>& leftPercentView() const { return leftPercentView_; }

private:
    void buildTeams();
    void buildScore();
    void buildSupport();
    void showSupport(double share, int64_t leftPercent);
    void layoutTeams();
    void layoutSupport();

    std::shared_ptr<ui::ImageView> leftTeamIcon_, rightTeamIcon_;
    std::shared_ptr<ui::Label> leftTeamName_, rightTeamName_;
    std::shared_ptr<ui::Label> tipLabel_, scoreLabel_;
    std::shared_ptr<ui::Label> supportLabelTitle_, leftRateLabel_, rightRateLabel_;
    std::shared_ptr<ui::View> percentView_, leftPercentView_;
    std::shared_ptr<Match> match_;
    std::shared_ptr<Team> leftTeam_, rightTeam_;
    double percent_ = 0;
};
