// The pushed topic page's answers to the user: the bar's buttons, scrolling
// the column, the strip, and the callbacks of its player.
#include "Classes/AppState/WNAppState.h"
#include "Classes/Base/WNNaviButton.h"
#include "Classes/Comment/WNCommentReplyTool.h"
#include "Classes/Comment/WNCommentViewController.h"
#include "Classes/Helpers/Paste/WNPasteLabel.h"
#include "Classes/Helpers/Player/WNPlayerView.h"
#include "Classes/Helpers/Refresh/WNRefreshScrollView.h"
#include "Classes/Helpers/TipTool.h"
#include "Classes/Helpers/Views/WNCommentButton.h"
#include "Classes/Topic/WNTopicDetailTitleView.h"
#include "Classes/Topic/WNTopicDetailViewController.h"
#include "Classes/Topic/WNTopicShare.h"
#include "NetworkService/Model/TopicDetail.h"
#include "NetworkService/Model/Video.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/NotificationCenter.h"

// ---- the bar's buttons

void WNTopicDetailViewController::commentBtnClick(ui::Button&) {
    if (!commentVC_) return;
    replyView_->setHidden(false);
    addSmallConstraints();
    view()->layoutIfNeeded();
    layoutColumn();
    scrollColumnToComments(playerAreaHeight());
    WNAnalyticsService::appCommentClick();
}

void WNTopicDetailViewController::favouriteBtnClick(ui::Button& button) {
    button.setSelected(!button.isSelected());
    const bool adding = button.isSelected();
    if (!topicDetail_) {
        // Nothing is loaded yet that could be collected.
        setFavouriteSelected(false);
        tipBase->showMessage(adding ? kCollectFailure : kUncollectFailure, kTipDuration);
    } else {
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        auto topic = topicDetail_;
        auto saved = [weak, topic, adding](bool success) {
            auto page = std::dynamic_pointer_cast<WNTopicDetailViewController>(weak.lock());
            if (!page) return;
            if (!success) page->setFavouriteSelected(!adding);
            const char* tip = adding ? (success ? kCollectSuccess : kCollectFailure)
                                     : (success ? kUncollectSuccess : kUncollectFailure);
            page->tipBase->showMessage(tip, kTipDuration);
            // Analytics count collected topics, so the event follows a saved favourite.
            if (adding && success) WNAnalyticsService::appTopicsFavorite(topic->programIdText());
        };
        if (adding)
            TopicDetail::subscribeToTopic(topic, saved);
        else
            TopicDetail::unsubscribeToTopic(topic, saved);
    }
    // The favourites list reloads at once; a refused save puts the row back there too.
    wn_postCollectEditNotification();
}

void WNTopicDetailViewController::fontBtnClick(ui::Button& button) {
    WNTopicDetailBaseViewController::fontBtnClick(button);
    if (!descView_) return;
    refreshDescView();
    addSmallConstraints();
}

void WNTopicDetailViewController::shareBtnClick(ui::Button&) { addShareViewIsFullScreen(false, mediaViewController()); }

void WNTopicDetailViewController::addShareViewIsFullScreen(
    bool fullScreen, const std::shared_ptr<QMMediaPlayerViewController>& mediaViewController) {
    WNTopicDetailBaseViewController::addShareViewIsFullScreen(fullScreen, mediaViewController);
    WNTopicShare::configure(*shareViewCtrl(), fullScreen, currentVideo_.get(), topicDetail_.get(),
                            topicDetail_ ? topicDetail_->title() : std::string());
}

void WNTopicDetailViewController::commentViewCommentCountDidChange(long count) {
    if (auto button = commentBtn.lock()) button->setCommentCount(count);
}

// ---- the column: the bar's title and the floating player

void WNTopicDetailViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (&scrollView != contentView_.get() || !titleView_) return;
    updateTitle();
    // Full screen keeps the player where it is until it ends.
    if (isFullScreen) return;
    double y = scrollView.contentOffset().y;
    double h = titleView_->height();
    if (y > h && !isOut_)
        floatPlayer(true);
    else if (y <= h && isOut_)
        floatPlayer(false);
}

void WNTopicDetailViewController::updateTitle() {
    bool pastTitle = titleView_ && contentView_->contentOffset().y > titleView_->titleHeight();
    changeTitle(pastTitle && currentVideo_ ? currentVideo_->name() : "");
}

void WNTopicDetailViewController::floatPlayer(bool out) {
    isOut_ = out;
    playerBackgroundView_->removeFromSuperview();
    if (out)
        view()->addSubview(playerBackgroundView_);
    else
        contentView_->addSubview(playerBackgroundView_);
    layoutColumn();
}

// ---- the strip

void WNTopicDetailViewController::topicCollectionViewDidSelectedVideo(const std::shared_ptr<Video>& video,
                                                                      size_t index) {
    if (!video || index >= showVideos_.size()) return;
    currentPlayIndex_ = index;
    setCurrentVideo(video);
    updateTitle();
    WNAnalyticsService::appTopicsRelatedPart(topicDetail_ ? topicDetail_->programIdText() : std::string(),
                                             video->videoIdText());
}

// ---- the player

bool WNTopicDetailViewController::respondsTo(Callback callback) const {
    switch (callback) {
        case Callback::DidSelectFullScreenMode:
        case Callback::DidClickOnShareButton:
        case Callback::UserDidClickOnPlayOrPauseButton:
        case Callback::VideoDidPlayToEnd:
        case Callback::DidBecomeErrorStare:
        case Callback::DidChangePlayerItem:
        case Callback::DidChangeAirPlayState: return true;
        default: return false;
    }
}

void WNTopicDetailViewController::mediaPlayerViewControllerDidSelectFullScreenMode(QMMediaPlayerViewController& player,
                                                                                   bool fullScreen) {
    isFullScreen = fullScreen;
    foundation::NotificationCenter::defaultCenter().post(kUINotificationForHideCopy, nullptr);
    // A floating player is on the page's view already and stays there.
    if (!isOut_) {
        playerBackgroundView_->removeFromSuperview();
        if (fullScreen)
            view()->addSubview(playerBackgroundView_);
        else
            contentView_->addSubview(playerBackgroundView_);
    } else if (fullScreen) {
        view()->bringSubviewToFront(playerBackgroundView_.get());
    }
    addSmallConstraints();
    player.transitionToFullScreenModel(fullScreen);
    if (!fullScreen) setNeedsStatusBarAppearanceUpdate();
    playerBackgroundView_->changeFullScreenMode(fullScreen);
    WNAnalyticsService::appPlayFullScreenClick(currentPlayId_, {});
    WNAnalyticsService::appPlayFullScreen(currentPlayId_, {});
}

void WNTopicDetailViewController::mediaPlayerViewControllerDidClickOnShareButton(
    QMMediaPlayerViewController&, const std::shared_ptr<QMMediaPlayerItem>&) {
    addShareViewIsFullScreen(isFullScreen, mediaViewController());
}

void WNTopicDetailViewController::mediaPlayerViewControllerUserDidClickOnPlayOrPauseButton(QMMediaPlayerViewController&,
                                                                                           bool) {
    WNAnalyticsService::appPlayPauseClick(currentPlayId_);
}

void WNTopicDetailViewController::mediaPlayerViewControllerVideoDidPlayToEnd(
    QMMediaPlayerViewController&, const std::shared_ptr<QMMediaPlayerItem>&) {
    playNextVideo();
}

void WNTopicDetailViewController::mediaPlayerViewControllerDidBecomeErrorStare(QMMediaPlayerViewController&) {
    playNextVideo();
}

void WNTopicDetailViewController::mediaPlayerViewControllerDidChangePlayerItem(
    QMMediaPlayerViewController&, const std::shared_ptr<QMMediaPlayRequest>& request) {
    request_ = request;
    for (size_t i = 0; request && i < showVideos_.size(); ++i) {
        if (showVideos_[i]->videoIdText() != request->identifier) continue;
        makeCurrent(showVideos_[i]);
        currentPlayIndex_ = i;
        break;
    }
    if (collectionView_ && !showVideos_.empty()) collectionView_->reloadData(true);
}

void WNTopicDetailViewController::mediaPlayerViewControllerDidChangeAirPlayState(QMMediaPlayerViewController&,
                                                                                 long state) {
    if (auto application = WNAppState::shared()) application->setAirPlayState(state == 0);
}
