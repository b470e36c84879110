#pragma once
#include <memory>

#include "platform/ui/ViewController.h"

class Match;

// What the comments pane asks of its host.
class WNLiveCommentViewControllerDelegate {
public:
    virtual ~WNLiveCommentViewControllerDelegate() = default;
    // YES shows, NO hides the host's loading indicator.
    virtual void liveCommentViewControllerLoadingAction(bool loading) = 0;
};

// The comments pane of a match page, as wide as it was made. For now it
// keeps its match; the comment list comes with the comment feature.
class WNLiveCommentViewController : public ui::ViewController {
public:
    explicit WNLiveCommentViewController(double contentWidth) : contentWidth_(contentWidth) {}

    double contentWidth() const { return contentWidth_; }
    std::weak_ptr<WNLiveCommentViewControllerDelegate> delegate;
    void setMatch(std::shared_ptr<Match> match) { match_ = std::move(match); }
    const std::shared_ptr<Match>& match() const { return match_; }

private:
    double contentWidth_;
    std::shared_ptr<Match> match_;
};
