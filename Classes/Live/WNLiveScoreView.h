#pragma once
#include <memory>

#include "Classes/Live/WNLiveUpDownBaseView.h"

namespace ui {
class Label;
}

// The header of a started match between two sides: over the sport's
// background and the two teams drawn by the base view, a centred column of
// the match's title, the score (left team first) and its state.
class WNLiveScoreView : public WNLiveUpDownBaseView {
public:
    static constexpr const char* kNotStartedText = "未开始";
    static constexpr const char* kRunningText = "比赛中";
    static constexpr const char* kEndedText = "已结束";
    static constexpr const char* kVsText = "VS";

    WNLiveScoreView();

    // Shows the match. Another copy of the match on screen (same non-zero
    // matchId) only updates the score and the state.
    void refreshMatch(std::shared_ptr<Match> match);
    void refreshScore();

    void layoutSubviews() override;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& scoreLabel() const { return scoreLabel_; }
    const std::shared_ptr<ui::Label>& statusLabel() const { return statusLabel_; }
    std::string className() const override { return "WNLiveScoreView"; }

private:
    void initViews();
    void layoutTeams();
    void layoutColumn();

    std::shared_ptr<ui::Label> titleLabel_, scoreLabel_, statusLabel_;
};
