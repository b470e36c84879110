#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

class Match;
class Team;
namespace ui {
class ImageView;
class Label;
}  // namespace ui

// The head of a two-team chat room: each team's logo and name at its side,
// each team's support total over a two-coloured bar split by their shares.
// Shown totals only grow: a server report lower than the screen keeps the
// screen, and the user's own taps raise their team at once, before the
// server counts them.
class WNChatScoreView : public ui::View {
public:
    // Totals by the text of a team's id.
    using LikeInfo = std::map<std::string, double>;
    // New likes per team since the previous report, by the same keys.
    using BubbleInfo = std::map<std::string, int64_t>;
    static constexpr const char* kSeparateViewIFNeedHidden = "separateViewIFNeedHidden";

    WNChatScoreView();
    ~WNChatScoreView() override;

    void setMatch(std::shared_ptr<Match> match);
    // A server report; returns the increases to float as bubbles.
    BubbleInfo updateLikeInfo(const LikeInfo& likes);
    // One like of the user: pending is the taps counted but not yet sent.
    void supportTeam(const std::shared_ptr<Team>& team, unsigned pending);
    BubbleInfo updateMatchScore();

    // "10000" up to ten thousand, above it "1.0万".
    static std::string generateScoreString(double value);
    bool isUnderLimitWidth(double width, const std::string& teamName) const;

    double scoreScale() const { return scoreScale_; }
    const std::shared_ptr<ui::Label>& leftScoreLabel() const { return leftScoreLabel_; }
    const std::shared_ptr<ui::Label>& rightScoreLabel() const { return rightScoreLabel_; }
    const std::shared_ptr<ui::Label>& leftTeamLabel() const { return leftTeamLabel_; }
    const std::shared_ptr<ui::ImageView>& leftBar() const { return leftBar_; }
    const std::shared_ptr<ui::View>& separateView() const { return separateView_; }
    void layoutSubviews() override;
    std::string className() const override { return "WNChatScoreView"; }

private:
    std::string keyOf(const std::shared_ptr<Team>& team) const;
    void layoutNames(double width);

    std::shared_ptr<Match> match_;
    std::shared_ptr<ui::ImageView> vsIcon_, leftIcon_, rightIcon_, leftBar_, rightBar_;
    std::shared_ptr<ui::Label> leftTeamLabel_, rightTeamLabel_, leftScoreLabel_, rightScoreLabel_;
    double scoreScale_ = 0.5;
    std::shared_ptr<Team> leftTeam_, rightTeam_;
    std::shared_ptr<ui::View> separateView_;
    LikeInfo likesInfo_;
    LikeInfo tempInfo_;
    foundation::NotificationCenter::Token separatorObserver_{};
};
