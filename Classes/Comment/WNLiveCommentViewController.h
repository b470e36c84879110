#pragma once
#include <memory>

#include "Classes/Comment/WNCommentViewDelegate.h"
#include "platform/ui/ViewController.h"

class Match;
class WNChatTitleView;
class WNCommentReplyTool;
class WNCommentViewController;
class WNLiveCommentNoneView;

// What the comments pane asks of its host.
class WNLiveCommentViewControllerDelegate {
public:
    virtual ~WNLiveCommentViewControllerDelegate() = default;
    // YES shows, NO hides the host's loading indicator.
    virtual void liveCommentViewControllerLoadingAction(bool loading) = 0;
};

// The comments pane of a match page: the title bar in its comment form
// ("评论", "共N条"), the match's comment list, the entry bar under it and an
// empty state while the match has no comments. Every setMatch builds a new
// list for the match.
class WNLiveCommentViewController : public ui::ViewController, public WNCommentViewDelegate {
public:
    explicit WNLiveCommentViewController(double contentWidth);
    ~WNLiveCommentViewController() override;

    // The pane's width as made; the list is narrower by the margins.
    double contentWidth() const { return width_; }
    double listWidth() const { return contentWidth_; }
    std::weak_ptr<WNLiveCommentViewControllerDelegate> delegate;
    void setDelegate(std::weak_ptr<WNLiveCommentViewControllerDelegate> host) { delegate = std::move(host); }
    void setMatch(std::shared_ptr<Match> match);
    const std::shared_ptr<Match>& match() const { return match_; }

    const std::shared_ptr<WNCommentViewController>& commentsViewCtrl() const { return commentsViewCtrl_; }
    const std::shared_ptr<WNLiveCommentNoneView>& backgroundView();
    const std::shared_ptr<WNCommentReplyTool>& commentReplyView();
    const std::shared_ptr<WNChatTitleView>& titleView();

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void commentViewFinishLoadCommentHaveComment(bool haveComment) override;
    bool answersHaveComment() const override { return true; }
    void commentViewFailedRequestTopic() override;
    void commentViewCommentCountDidChange(long count) override;

private:
    void askForLoading(bool loading);

    double width_;
    double leftMargin_;
    double contentWidth_;
    std::shared_ptr<Match> match_;
    std::shared_ptr<WNCommentViewController> commentsViewCtrl_;
    std::shared_ptr<WNLiveCommentNoneView> backgroundView_;
    std::shared_ptr<WNCommentReplyTool> commentReplyView_;
    std::shared_ptr<WNChatTitleView> titleView_;
};
