#pragma once
#include <memory>

#include "Classes/Live/WNLiveHallControllerDelegate.h"
#include "platform/ui/ViewController.h"

class WNLiveHallController;
class WNMatchDetailViewController;

// Root page of the live tab: the live hall of the "全部直播" entry in its
// left column and the page of the match chosen there beside it.
class WNLiveViewController : public ui::ViewController, public WNLiveHallControllerDelegate {
public:
    // Seconds between a choice in the hall and the match page showing it;
    // a quicker next choice replaces the waiting one.
    static constexpr double kMatchChoiceDelay = 0.2;

    WNLiveViewController();
    ~WNLiveViewController() override;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    const std::shared_ptr<WNLiveHallController>& hallController() const { return hallController_; }
    const std::shared_ptr<WNMatchDetailViewController>& detailController() const { return detailController_; }
    // The match the hall chose last (none before a choice).
    const std::shared_ptr<Match>& currentMatch() const { return currentMatch_; }
    void hallViewController(WNLiveHallController& hall, const std::shared_ptr<Match>& match, bool manual) override;

private:
    void showMatch(const std::shared_ptr<Match>& match);

    std::shared_ptr<WNLiveHallController> hallController_;
    std::shared_ptr<WNMatchDetailViewController> detailController_;
    std::shared_ptr<Match> currentMatch_;
};
