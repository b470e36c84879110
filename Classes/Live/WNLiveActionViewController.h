#pragma once
#include <memory>

#include "platform/ui/ViewController.h"

class Match;
class WNLiveActionViewControllerDelegate;
class WNLiveActionVsView;

// The "详情" tab of a match page. For now its header only: both teams and
// the score (or "VS"); the details header with the play sources, the event
// time line and the status checks come with the match details feature.
class WNLiveActionViewController : public ui::ViewController {
public:
    explicit WNLiveActionViewController(bool fullScreen) : isFullScreen_(fullScreen) {}

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    bool isFullScreen() const { return isFullScreen_; }
    std::weak_ptr<WNLiveActionViewControllerDelegate> delegate;
    // Shows the match in the header; nil empties the tab.
    void setMatch(std::shared_ptr<Match> match);
    const std::shared_ptr<Match>& match() const { return match_; }
    const std::shared_ptr<WNLiveActionVsView>& headerView() const { return headerView_; }

private:
    bool isFullScreen_;
    std::shared_ptr<Match> match_;
    std::shared_ptr<WNLiveActionVsView> headerView_;
};
