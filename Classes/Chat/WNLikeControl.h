#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"

class Match;
class Team;
class UserInfo;
class WNLikeControl;
class WNLikeItem;
namespace ui {
class ImageView;
}

class WNLikeControlDelegate {
public:
    virtual ~WNLikeControlDelegate() = default;
    virtual void likeControlDidSwitchTeam(WNLikeControl& control, const std::shared_ptr<Team>& team) {}
    // One like for the chosen team.
    virtual void likeControlDidClickLikeItem(WNLikeControl& control, const std::shared_ptr<Team>& team) {}
};

// The round like button at the chat pane's bottom right. A tap likes the
// user's team and floats its logo; a long press, or a tap while no team is
// chosen, opens the control: the team buttons spring out over a dark
// backdrop and a tap on one chooses that team. Other users' likes leave as
// a steady stream of bubbles. Untouched for 10 s it fades to 30 %. It keeps
// no counts: the pane counts and sends.
class WNLikeControl : public ui::Control, public ui::GestureRecognizerDelegate {
public:
    static constexpr double kFadeDelay = 10;
    static constexpr double kFadedAlpha = 0.3;
    static constexpr double kGuideDuration = 3.0;

    WNLikeControl();
    ~WNLikeControl() override;

    std::weak_ptr<WNLikeControlDelegate> delegate;
    void setMatch(std::shared_ptr<Match> match);
    void setUserInfo(std::shared_ptr<UserInfo> user);
    void setSelectedTeam(std::shared_ptr<Team> team);
    // New likes per team (by the text of its id) to float in turn.
    void showBubbleWithBubbleInfo(const std::map<std::string, int64_t>& info);
    void resetLikeState();

    // The user's actions.
    void clickAction();
    void switchTeam(bool left);
    void longPressAction();
    void handleTapAction();

    void expandAnimation();
    void foldBackAnimation();
    void showGuideAnimation();
    void delayChangeAlpha();
    void cancelDelayChangeAlpha();

    const std::shared_ptr<Team>& selectedTeam() const { return selectedTeam_; }
    bool isExpanded() const { return isExpanded_; }
    unsigned likeType() const { return likeType_; }
    unsigned likeState() const { return likeState_; }
    bool hasShowedGuide() const { return hasShowedGuide_; }
    bool isLeftItem() const { return isLeftItem_; }
    const std::shared_ptr<WNLikeItem>& likeItem() const { return likeItem_; }
    const std::shared_ptr<WNLikeItem>& leftItem() const { return leftItem_; }
    const std::shared_ptr<WNLikeItem>& rightItem() const { return rightItem_; }
    const std::shared_ptr<ui::View>& backgroundView() const { return backgroundView_; }

    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch&) override { return !isExpanded_; }
    ui::View* hitTest(ui::Point point) override;
    void touchesBegan(const ui::TouchList& touches, const ui::Event& event) override;
    void didMoveToSuperview() override;
    void layoutSubviews() override;
    std::string className() const override { return "WNLikeControl"; }

private:
    std::shared_ptr<WNLikeItem> likeItemWithAction(std::function<void()> action);
    bool checkNetworkStatus();
    void adjustTheViewHierarchy();
    void foldBackDidEnd();
    std::weak_ptr<WNLikeControl> weakSelf();
    void layoutTeamItems();
    void alphaAnimation();

    std::shared_ptr<Match> match_;
    std::shared_ptr<Team> selectedTeam_;
    std::shared_ptr<UserInfo> userInfo_;
    std::shared_ptr<ui::View> backgroundView_;
    std::shared_ptr<WNLikeItem> likeItem_, leftItem_, rightItem_;
    std::shared_ptr<ui::ImageView> switchView_;
    unsigned likeType_ = 0;   // 0 no team, 1 left chosen, 2 right chosen
    unsigned likeState_ = 0;  // 0 none, 1 opened for choosing, 2 closing onto a new team
    std::shared_ptr<Team> leftTeam_, rightTeam_;
    bool hasShowedGuide_ = false;
    bool isLeftItem_ = false;
    bool isExpanded_ = false;
};
