#include "Classes/Comment/WNAlbumCommentController.h"

#include "Classes/Base/UIViewControllerWNUtility.h"
#include "Classes/Comment/WNCommentMeasures.h"
#include "Classes/Comment/WNCommentReplyTool.h"
#include "Classes/Comment/WNCommentViewController.h"
#include "NetworkService/Model/News.h"
#include "platform/ui/Color.h"

const std::shared_ptr<WNCommentViewController>& WNAlbumCommentController::commentVC() {
    if (!commentVC_) {
        commentVC_ = std::make_shared<WNCommentViewController>(commentmeasures::W(450) - 2 * kSideInset, true);
        commentVC_->setRefreshType(2);
        commentVC_->setShowTipView(view());
        if (auto line = commentVC_->topLine()) line->setHidden(true);
        commentVC_->setDelegate(std::shared_ptr<WNCommentViewDelegate>(shared_from_this(), this));
    }
    return commentVC_;
}

const std::shared_ptr<WNCommentReplyTool>& WNAlbumCommentController::inputTool() {
    if (!inputTool_) inputTool_ = WNCommentReplyTool::commentReplyToolWithCommentVC(commentVC(), false);
    return inputTool_;
}

void WNAlbumCommentController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::whiteColor());
    UIViewControllerWNUtility::wn_addChildViewController(*this, commentVC());
    view()->addSubview(inputTool());
}

void WNAlbumCommentController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const ui::Size size = view()->bounds().size;
    commentVC()->view()->setFrame({kSideInset, 0, size.width - 2 * kSideInset, size.height - kBarHeight});
    inputTool()->setFrame({0, size.height - kBarHeight, size.width, kBarHeight});
}

void WNAlbumCommentController::setNewsInfo(std::shared_ptr<News> album) {
    newsInfo_ = std::move(album);
    loadViewIfNeeded();
    if (newsInfo_) {
        commentVC()->setSourceId(newsInfo_->commentId());
        commentVC()->setSourceTitle(newsInfo_->name());
        commentVC()->setProgrammId(newsInfo_->newsIdText());
    }
    commentVC()->refreshComment();
}

void WNAlbumCommentController::refreshComment() { commentVC()->refreshComment(); }

void WNAlbumCommentController::commentViewFinishLoad(double) {
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
    if (auto delegate = delegate_.lock()) delegate->commentPageDidFinishRefresh(*this);
}

void WNAlbumCommentController::commentViewCommentCountDidChange(long count) {
    if (!commentVC_) return;
    if (auto delegate = delegate_.lock()) delegate->commentPageCommentCountDidChange(*this, count);
}
