#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Live/WNLiveUpDownViewDelegate.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "platform/ui/ViewController.h"

class Match;
class WNLiveScoreView;
class WNLiveUpDownView;
class WNUpDownAPI;

// The panel a match page shows while it has no video: the support view
// before a match, the score view once a two-sided match has started. It
// reads and sends the support votes and remembers, per match, which team
// this device supported in "LikedMatch.plist" (Documents), which is what
// allows one vote per match and device.
class WNLiveUpDownViewController : public ui::ViewController,
                                   public WNLiveUpDownViewDelegate,
                                   public RequestCallBackDelegate {
public:
    static constexpr const char* kLikedMatchFileName = "LikedMatch.plist";

    WNLiveUpDownViewController();
    ~WNLiveUpDownViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Picks the view in front by the match's state and hands it the match.
    void setMatch(std::shared_ptr<Match> match);
    const std::shared_ptr<Match>& match() const { return match_; }

    // Made on first use; each access sets the request's match to the one shown.
    const std::shared_ptr<WNUpDownAPI>& sendUpDownAPI();
    const std::shared_ptr<WNUpDownAPI>& getUpDownAPI();

    void liveUpDownViewLikeAction(const std::string& teamId) override;
    std::optional<std::string> readLikeDateWithMatchId(const std::string& matchId) override;
    void saveLikeDateTeamId(const std::string& teamId, const std::string& matchId);

    void requestCallbackSuccess(WNRequest& request) override;
    void requestCallbackFailure(WNRequest& request) override;

    static std::filesystem::path likedMatchPath();

    std::shared_ptr<WNLiveUpDownView> upDownView() const { return upDownView_.lock(); }
    std::shared_ptr<WNLiveScoreView> scoreView() const { return scoreView_.lock(); }

private:
    std::shared_ptr<RequestCallBackDelegate> asRequestDelegate();
    const std::shared_ptr<WNUpDownAPI>& withCurrentMatch(const std::shared_ptr<WNUpDownAPI>& request);
    bool isComingVersusMatch() const;

    std::shared_ptr<Match> match_;
    std::shared_ptr<WNUpDownAPI> sendUpDownAPI_, getUpDownAPI_;
    // The view tree keeps both views.
    std::weak_ptr<WNLiveUpDownView> upDownView_;
    std::weak_ptr<WNLiveScoreView> scoreView_;
};
