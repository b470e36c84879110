#include "Classes/Comment/WNLiveCommentViewController.h"

#include "Classes/Chat/WNChatTitleView.h"
#include "Classes/Comment/WNCommentMeasures.h"
#include "Classes/Comment/WNCommentReplyTool.h"
#include "Classes/Comment/WNCommentViewController.h"
#include "Classes/Comment/WNLiveCommentNoneView.h"
#include "NetworkService/Model/Match.h"
#include "platform/ui/Color.h"

using commentmeasures::H;
using commentmeasures::W;

WNLiveCommentViewController::WNLiveCommentViewController(double contentWidth)
    : width_(contentWidth), leftMargin_(W(12)), contentWidth_(contentWidth - 2 * W(12)) {}

WNLiveCommentViewController::~WNLiveCommentViewController() {
    askForLoading(false);
    delegate.reset();
    if (commentsViewCtrl_) commentsViewCtrl_->setDelegate({});
}

const std::shared_ptr<WNLiveCommentNoneView>& WNLiveCommentViewController::backgroundView() {
    if (!backgroundView_) backgroundView_ = std::make_shared<WNLiveCommentNoneView>();
    return backgroundView_;
}

const std::shared_ptr<WNCommentReplyTool>& WNLiveCommentViewController::commentReplyView() {
    if (!commentReplyView_) commentReplyView_ = std::make_shared<WNCommentReplyTool>(false);
    return commentReplyView_;
}

const std::shared_ptr<WNChatTitleView>& WNLiveCommentViewController::titleView() {
    if (!titleView_) {
        titleView_ = std::make_shared<WNChatTitleView>();
        titleView_->setIsComment(true);
    }
    return titleView_;
}

void WNLiveCommentViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::rgb(240, 240, 245));
    view()->addSubview(backgroundView());
    view()->addSubview(commentReplyView());
    view()->addSubview(titleView());
}

void WNLiveCommentViewController::setMatch(std::shared_ptr<Match> match) {
    match_ = std::move(match);
    loadViewIfNeeded();
    if (commentsViewCtrl_) {
        commentsViewCtrl_->setDelegate({});
        commentsViewCtrl_->view()->removeFromSuperview();
        commentsViewCtrl_->removeFromParentViewController();
        commentsViewCtrl_ = nullptr;
    }
    backgroundView()->setHidden(true);
    askForLoading(true);
    commentsViewCtrl_ = std::make_shared<WNCommentViewController>(contentWidth_, false);
    commentReplyView()->setCommentVC(commentsViewCtrl_);
    commentsViewCtrl_->setShowType(1);
    commentsViewCtrl_->setRefreshType(3);
    if (match_) {
        commentsViewCtrl_->setSourceId(match_->stringValue("commentId"));
        commentsViewCtrl_->setProgrammId(match_->matchId());
        commentsViewCtrl_->setSourceTitle(match_->matchName());
    }
    commentsViewCtrl_->setDelegate(std::shared_ptr<WNCommentViewDelegate>(shared_from_this(), this));
    // Its tips stand in the middle of the pane, not of the whole match page.
    commentsViewCtrl_->setShowTipView(commentsViewCtrl_->view());
    addChildViewController(commentsViewCtrl_);
    // Adding the list's view loads it, and with it the match's comments.
    view()->addSubview(commentsViewCtrl_->view());
    commentsViewCtrl_->didMoveToParentViewController(this);
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
    // The new list counts from nothing until its topic answers: a match
    // without a comment subject never loads one, and must not keep the
    // count of the match before.
    titleView()->setCommentCount(0);
}

void WNLiveCommentViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const ui::Size size = view()->bounds().size;
    const double titleHeight = H(48), barHeight = H(50);
    titleView()->setFrame({0, 0, size.width, titleHeight});
    commentReplyView()->setFrame({0, size.height - barHeight, size.width, barHeight});
    if (commentsViewCtrl_)
        commentsViewCtrl_->view()->setFrame(
            {leftMargin_, titleHeight, size.width - 2 * leftMargin_, size.height - barHeight - titleHeight});
    // Centred on the pane, a little above its middle.
    const double noneHeight = backgroundView()->height();
    const double noneWidth = size.width - H(25);
    backgroundView()->setFrame(
        {size.width / 2 - H(25) - noneWidth / 2, size.height / 2 - H(25) - noneHeight / 2, noneWidth, noneHeight});
    view()->bringSubviewToFront(backgroundView().get());
}

void WNLiveCommentViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    askForLoading(false);
}

void WNLiveCommentViewController::askForLoading(bool loading) {
    if (auto host = delegate.lock()) host->liveCommentViewControllerLoadingAction(loading);
}

void WNLiveCommentViewController::commentViewFinishLoadCommentHaveComment(bool haveComment) {
    askForLoading(false);
    backgroundView()->setHidden(haveComment);
}

void WNLiveCommentViewController::commentViewFailedRequestTopic() {
    askForLoading(false);
    backgroundView()->setHidden(false);
    WNCommentViewController::showTopicFailureTipIn(view());
}

void WNLiveCommentViewController::commentViewCommentCountDidChange(long count) { titleView()->setCommentCount(count); }
