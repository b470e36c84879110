#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "Classes/Live/WNLiveUpDownBaseView.h"

class WNLiveLikeButton;
class WNLiveUpDownViewDelegate;
struct UpDown;

// The match page's header before a match starts: title, date and start
// time, and under each team a support button with that side's share of
// supporters in percent. A tap votes once: the buttons stay locked while
// the vote is on its way and once one is remembered for the match.
class WNLiveUpDownView : public WNLiveUpDownBaseView {
public:
    WNLiveUpDownView();
    ~WNLiveUpDownView() override;

    // A reload of the match shown (same non-zero id) changes nothing.
    void refreshMatch(std::shared_ptr<Match> match);
    void refreshText();
    // Selection and lock of both buttons from what the delegate remembers.
    void refreshLikeBtns();
    // Applied only when it belongs to the match shown.
    void setUpDown(std::shared_ptr<UpDown> upDown);
    void likeBtnDidClick(WNLiveLikeButton& button);
    void likeSendFailed() { refreshLikeBtns(); }

    // Left and right shares in percent: left is truncated, right makes 100.
    static std::pair<int64_t, int64_t> supportPercents(const UpDown& upDown, int64_t leftTeamId);

    void layoutSubviews() override;
    std::string className() const override { return "WNLiveUpDownView"; }

    const std::shared_ptr<UpDown>& upDown() const { return upDown_; }
    void setDelegate(std::weak_ptr<WNLiveUpDownViewDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<WNLiveLikeButton>& leftLikeBtn() const { return leftLikeBtn_; }
    const std::shared_ptr<WNLiveLikeButton>& rightLikeBtn() const { return rightLikeBtn_; }
    const std::shared_ptr<WNLiveShadowLabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<WNLiveShadowLabel>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<WNLiveShadowLabel>& dataLabel() const { return dataLabel_; }

private:
    void initViews();
    void showButtons(bool shown);
    void lockButtons(bool locked);
    void layoutButtons();
    void layoutTeams();
    void layoutTexts();

    std::shared_ptr<UpDown> upDown_;
    std::weak_ptr<WNLiveUpDownViewDelegate> delegate_;
    std::shared_ptr<WNLiveLikeButton> leftLikeBtn_, rightLikeBtn_;
    std::shared_ptr<WNLiveShadowLabel> titleLabel_, timeLabel_, dataLabel_;
};
