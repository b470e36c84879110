#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

class Match;
class WNLiveActionHeaderFooterView;
class WNLiveActionVsView;
class WNPasteLabel;
class WNSelectButton;

// Hears which play source the user picked on the details-tab header.
class WNLiveActionDescViewDelegate {
public:
    virtual ~WNLiveActionDescViewDelegate() = default;
    // The button's tag names the source: 0 the highlights (vid), 1 the
    // recording (recordedId), 2 + i the live stream i of the match.
    virtual void changeSourceBtnDidClick(WNSelectButton& button) = 0;
};

// The header of the match's details tab: the play-source buttons, then the
// versus block for a match between two sides or the match's description
// otherwise, then for a started football match the "上半场" row that opens
// the event time line. Its layout (normal or full screen) is fixed when it
// is built; the owner sizes it to height().
class WNLiveActionDescView : public ui::View {
public:
    // Source-button tags.
    static constexpr int kHighlightsTag = 0;
    static constexpr int kRecordingTag = 1;
    static constexpr int kFirstLiveTag = 2;

    static std::shared_ptr<WNLiveActionDescView> descViewWithMatch(std::shared_ptr<Match> match, bool isFullScreen);
    WNLiveActionDescView(std::shared_ptr<Match> match, bool isFullScreen);
    ~WNLiveActionDescView() override;

    double getTotalHeight() const;
    // Marks the button of what the player plays; no id changes nothing.
    void setCurrentPlayerId(const std::optional<std::string>& playerId);
    // The home team's share (0 to 1); the left side of an "NBA" match is the away team.
    void showRateWithHomePercent(double homePercent);
    // The same from the two support counts, the percents worked out in
    // whole numbers so 29 against 71 reads 29% and 71%.
    void showRateWithVotes(int64_t homeTeamUp, int64_t guestTeamUp);
    // Takes a newer copy of the match: the versus block and the time-line
    // row follow it; the buttons and the description stay as built.
    void refreshViewWithMatch(std::shared_ptr<Match> match);
    void sourceBtnDidClick(WNSelectButton& button);
    void setBtnsSelected();

    void updateConstraints() override;

    double height() const { return height_; }
    void setHeight(double height) { height_ = height; }
    const std::optional<std::string>& currentPlayerId() const { return currentPlayerId_; }
    std::shared_ptr<WNLiveActionDescViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<WNLiveActionDescViewDelegate>& delegate) { delegate_ = delegate; }
    const std::vector<std::shared_ptr<WNSelectButton>>& sourceBtnArray() const { return sourceBtnArray_; }
    const std::shared_ptr<Match>& match() const { return match_; }
    const std::shared_ptr<ui::View>& sourceView() const { return sourceView_; }
    const std::shared_ptr<ui::View>& descView() const { return descView_; }
    const std::shared_ptr<WNPasteLabel>& descLabel() const { return descLabel_; }
    const std::shared_ptr<ui::View>& descLine() const { return descLine_; }
    const std::shared_ptr<WNLiveActionVsView>& vsView() const { return vsView_; }
    const std::shared_ptr<WNLiveActionHeaderFooterView>& headerView() const { return headerView_; }
    // Every source button made, the disabled ones too.
    const std::vector<std::shared_ptr<WNSelectButton>>& allSourceButtons() const { return allSourceButtons_; }
    unsigned selectedBtnTag() const { return selectedBtnTag_; }
    bool isHeaderRowShown() const { return headerRowShown_; }

private:
    struct Metrics {
        double buttonWidth, buttonHeight, gap, cornerRadius, spaceAbove, spaceBelow;
        double separatorWidth, descSpacing, descTextWidth, vsInset;
    };

    void computeSourceSize();
    void buildSourceButtons();
    void buildFinishedButtons();
    void buildLiveButtons();
    std::shared_ptr<WNSelectButton> makeSourceButton(const ui::Rect& frame, bool enabled);
    void markFirst(const std::shared_ptr<WNSelectButton>& button);
    void buildDescription();
    void applyHeaderRowRule();
    // The gap that puts exactly two buttons at the ends of their span.
    double pairGap() const;
    int64_t state() const;
    bool isVs() const;

    bool isFullScreen_;
    bool headerRowShown_ = false;
    Metrics metrics_{};
    ui::Size sourceSize_;
    double descHeight_ = 0;
    double height_ = 0;
    std::optional<std::string> currentPlayerId_;
    std::weak_ptr<WNLiveActionDescViewDelegate> delegate_;
    std::vector<std::shared_ptr<WNSelectButton>> sourceBtnArray_;
    std::vector<std::shared_ptr<WNSelectButton>> allSourceButtons_;
    std::shared_ptr<Match> match_;
    std::shared_ptr<ui::View> sourceView_;
    std::shared_ptr<ui::View> descView_;
    std::shared_ptr<ui::View> descLine_;
    std::shared_ptr<WNPasteLabel> descLabel_;
    std::shared_ptr<WNLiveActionVsView> vsView_;
    std::shared_ptr<WNLiveActionHeaderFooterView> headerView_;
    unsigned selectedBtnTag_ = 0;
};
