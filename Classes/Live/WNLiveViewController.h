#pragma once
#include <memory>

#include "Classes/Live/WNLiveHallControllerDelegate.h"
#include "platform/ui/ViewController.h"

class WNLiveHallController;

// Root page of the live tab: the live hall of the "全部直播" entry in its
// left column; the match page beside it comes with the match page feature.
class WNLiveViewController : public ui::ViewController, public WNLiveHallControllerDelegate {
public:
    WNLiveViewController();

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    const std::shared_ptr<WNLiveHallController>& hallController() const { return hallController_; }
    // The match the hall chose last (none before a choice).
    const std::shared_ptr<Match>& currentMatch() const { return currentMatch_; }
    void hallViewController(WNLiveHallController& hall, const std::shared_ptr<Match>& match, bool manual) override;

private:
    std::shared_ptr<WNLiveHallController> hallController_;
    std::shared_ptr<Match> currentMatch_;
};
