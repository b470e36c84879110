#include "Classes/News/WNNewsDetailViewController.h"

#include "Classes/Base/UIViewControllerWNUtility.h"
#include "Classes/Base/WNNaviButton.h"
#include "Classes/Comment/WNCommentReplyTool.h"
#include "Classes/Comment/WNCommentViewController.h"
#include "Classes/Helpers/Paste/WNPasteLabel.h"
#include "Classes/Helpers/Player/WNPlayerView.h"
#include "Classes/Helpers/Refresh/WNRefreshScrollView.h"
#include "Classes/Helpers/TipTool.h"
#include "Classes/Helpers/Views/WNCommentButton.h"
#include "Classes/Helpers/WNGlobleVariate.h"
#include "Classes/News/WNNewsDetailDescView.h"
#include "Classes/News/WNNewsDetailTitleView.h"
#include "Classes/News/WNNewsShare.h"
#include "Classes/Share/WNShareViewController.h"
#include "NetworkService/Model/News.h"
#include "NetworkService/Model/NewsRichVideo.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

// ---- choosing the article

void WNNewsDetailViewController::setNews(const std::shared_ptr<News>& news) {
    news_ = news;
    playback_.forgetPositions();
    newsType_ = news ? news->newsType() : 0;
    removeViews();
    if (playerBackgroundView_) reloadData();
}

void WNNewsDetailViewController::reloadData() { requestDetail(news_ ? news_->newsIdText() : newsId_); }

// ---- life cycle

void WNNewsDetailViewController::viewDidLoad() {
    WNNewsDetailBaseController::viewDidLoad();
    loadBackButton();
    collectionViewHeight_ = WNNewsCollectionView::cellHeight();
    commentViewWidth_ = ui::wScale(714);
    buildScrollView(true);
    contentView_->setDelegate(this);
    playerBackgroundView_ = std::make_shared<WNPlayerView>();
    initNavigationBar();
    addChildViewController(mediaViewController());
    mediaViewController_->didMoveToParentViewController(this);
    addSmallConstraints();
    reloadData();
}

void WNNewsDetailViewController::initNavigationBar() {
    interactivePopGestureEnabled(true);
    loadDetailButtons();
    bool collected = news_ && news_->isCollected();
    if (!news_) {
        for (auto& row : News::subscribedNews()) {
            if (row->newsIdText() != newsId_) continue;
            collected = true;
            news_ = row;
            break;
        }
    }
    setFavouriteSelected(collected);
    // The title names the page it came from ("直播", "新闻"...), shown on the
    // button that goes back there.
    if (auto back = backButton.lock()) back->setTitle(title(), ui::ControlState::Normal);
}

void WNNewsDetailViewController::setFavouriteSelected(bool selected) {
    if (auto button = favouriteBtn.lock()) button->setSelected(selected);
}

void WNNewsDetailViewController::viewWillAppear(bool animated) {
    WNNewsDetailBaseController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(true, false);
    UIViewControllerWNUtility::wn_tabBarHidden(*this, true, false);
}

void WNNewsDetailViewController::viewDidAppear(bool animated) {
    WNNewsDetailBaseController::viewDidAppear(animated);
    if (continuePlay) {
        continueNewsPlay();
        continuePlay = false;
    }
    wn_addNotification();
}

void WNNewsDetailViewController::viewWillDisappear(bool animated) {
    WNNewsDetailBaseController::viewWillDisappear(animated);
    pauseNewsPlay();
}

void WNNewsDetailViewController::viewDidDisappear(bool animated) {
    WNNewsDetailBaseController::viewDidDisappear(animated);
    wn_removeNotification();
    stopRequests();
}

void WNNewsDetailViewController::viewDidLayoutSubviews() { relayoutContent(); }

void WNNewsDetailViewController::networkChanged(long status) {
    if (WNGlobleVariate::sharedInstance().previousNetStatus() != 0 || status == 0) return;
    if (!newsDetail_ && isAppear) reloadData();
}

// ---- building the article

void WNNewsDetailViewController::detailDidArrive() {
    news_ = newsDetail_;
    newsType_ = newsDetail_->newsType();
    refreshView();
}

void WNNewsDetailViewController::refreshView() {
    setFavouriteSelected(news_->isCollected());
    auto& player = *mediaViewController();
    if (newsType_ == News::kVideoArticle) {
        titleView_ = WNNewsDetailTitleView::create(newsDetail_, true);
        contentView_->addSubview(titleView_);
        contentView_->addSubview(playerBackgroundView_);
        playerBackgroundView_->showPlayerView(player.view());
        player.setNeedsBackButtonInPortrait(false);
        player.setDisplayCloseButton(false);
    } else {
        player.setNeedsBackButtonInPortrait(true);
        player.setDisplayCloseButton(true);
        playerBackgroundView_->setHidden(true);
    }
    refreshDetailView();
    if (!collectionView_) {
        collectionView_ = WNNewsCollectionView::create(true);
        collectionView_->delegate = std::shared_ptr<WNNewsCollectionViewDelegate>(shared_from_this(), this);
    }
    contentView_->addSubview(collectionView_);
    collectionViewHeight_ = WNNewsCollectionView::cellHeight();
    buildCommentList(commentViewWidth_);
    contentView_->setScrollEnabled(true);
    enableDetection_ = true;
    contentView_->setContentOffset({0, 0}, false);
    addSmallConstraints();
    toPlayWithQMMediaPlayerItem();
}

void WNNewsDetailViewController::refreshDetailView() {
    if (detailView_) detailView_->removeFromSuperview();
    if (newsDetail_->newsType() != News::kRichArticle) {
        detailView_ = WNNewsDetailDescView::create(newsDetail_, true);
        contentView_->addSubview(detailView_);
    } else {
        detailView_ = WNNewsRichDetailView::detailViewWith(
            newsDetail_, true, false, std::shared_ptr<WNNewsRichDetailViewDelegate>(shared_from_this(), this));
        contentView_->insertSubview(detailView_, 0);
    }
}

void WNNewsDetailViewController::removeViews() {
    isOut_ = false;
    changeTitle("");
    enableDetection_ = false;
    if (playerBackgroundView_) playerBackgroundView_->hidePlayerView();
    if (mediaViewController_) {
        backupPlayTime();
        mediaViewController_->stop();
        mediaViewController_->view()->removeFromSuperview();
    }
    if (titleView_) titleView_->removeFromSuperview();
    titleView_.reset();
    removeContentViews();
    newsDetail_.reset();
    relatedNews_.clear();
}

// ---- layout

void WNNewsDetailViewController::addSmallConstraints() {
    if (!isViewLoaded()) return;
    WNCommentReplyTool::pinColumnAboveBar(view(), contentView_, replyView_, kContentTop);
    view()->setNeedsLayout();
    relayoutContent();
}

void WNNewsDetailViewController::relayoutContent() {
    if (!contentView_) return;
    double width = ui::wScale(1024);
    contentX_ = 0;
    contentWidth_ = width;
    double top = 0;
    if (titleView_) top = stackContent({{titleView_, titleView_->height()}}, top);
    bool videoNews = newsType_ == News::kVideoArticle && titleView_;
    if (videoNews) {
        double height = playerBackgroundView_->height();
        if (isFullScreen) {
            playerBackgroundView_->setFrame(view()->bounds());
        } else if (isOut_) {
            playerBackgroundView_->setFrame({ui::wScale(155), kContentTop, width - 2 * ui::wScale(155), height});
        } else {
            playerBackgroundView_->setFrame({ui::wScale(155), top, width - 2 * ui::wScale(155), height});
        }
        // A floating player leaves its gap in the article.
        top += height;
    }
    double bodyHeight = detailView_ ? detailView_->frame().size.height : 0;
    top = stackContent({{detailView_, bodyHeight}, {collectionView_, collectionViewHeight_}}, top);
    if (commentVC_) {
        commentVC_->view()->setFrame({ui::wScale(155), top, commentViewWidth_, commentVC_->height()});
        top += commentVC_->height();
    }
    finishContent(top);
}

// ---- the bar's buttons

void WNNewsDetailViewController::commentBtnClick(ui::Button&) {
    if (!commentVC_) return;
    replyView_->setHidden(false);
    addSmallConstraints();
    bool containerShown = playerBackgroundView_ && !playerBackgroundView_->isHidden();
    scrollToComments(containerShown ? playerBackgroundView_->height() : 0);
}

void WNNewsDetailViewController::favouriteBtnClick(ui::Button& button) {
    if (!news_) return;
    button.setSelected(!button.isSelected());
    auto self = std::static_pointer_cast<WNNewsDetailViewController>(shared_from_this());
    auto news = news_;
    if (button.isSelected()) {
        News::subscribeToNews(news, News::kCollectNews, [self, news](bool saved) {
            if (saved) {
                self->tipBase->showMessage(kCollectSuccess, kTipDuration);
                // Analytics count collected news, so the event follows a saved favourite.
                WNAnalyticsService::appNewsFavorite(news->newsIdText());
            } else {
                self->setFavouriteSelected(false);
                self->tipBase->showMessage(kCollectFailure, kTipDuration);
            }
        });
    } else {
        News::unsubscribeToNews(news, [self](bool saved) {
            if (!saved) self->setFavouriteSelected(true);
            self->tipBase->showMessage(saved ? kUncollectSuccess : kUncollectFailure, kTipDuration);
        });
    }
    wn_postCollectEditNotification();
}

void WNNewsDetailViewController::fontBtnClick(ui::Button& button) {
    WNNewsDetailBaseController::fontBtnClick(button);
    if (!detailView_ || !newsDetail_) return;
    playerView_.reset();
    refreshDetailView();
    relayoutContent();
    if (auto container = playerView(); container && mediaViewController_) setPlayerViewInto(container);
}

void WNNewsDetailViewController::shareBtnClick(ui::Button&) { addShareViewIsFullScreen(false, mediaViewController()); }

void WNNewsDetailViewController::addShareViewIsFullScreen(
    bool fullScreen, const std::shared_ptr<QMMediaPlayerViewController>& mediaViewController) {
    WNNewsDetailBaseController::addShareViewIsFullScreen(fullScreen, mediaViewController);
    auto target =
        fullScreen ? WNNewsShare::playerTargetOf(news_.get(), currentVideo_.get()) : WNNewsShare::targetOf(news_.get());
    WNNewsShare::configure(*shareViewCtrl(), target, news_.get());
}

void WNNewsDetailViewController::commentViewCommentCountDidChange(long count) {
    if (auto button = commentBtn.lock()) button->setCommentCount(count);
}

// ---- scrolling: the bar's title and the floating player

void WNNewsDetailViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (!enableDetection_ || &scrollView != contentView_.get()) return;
    double y = scrollView.contentOffset().y;
    double titleHeight = 0;
    if (titleView_) {
        titleHeight = titleView_->titleHeight();
    } else if (auto desc = std::dynamic_pointer_cast<WNNewsDetailDescView>(detailView_)) {
        titleHeight = desc->titleLabelHeight();
    } else if (auto body = richBody()) {
        titleHeight = body->titleLabelHeight();
    }
    changeTitle(news_ && (titleView_ || detailView_) && y > titleHeight ? news_->name() : "");
    if (newsType_ == News::kVideoArticle && titleView_) {
        double h = titleView_->height();
        if (y > h && !isOut_)
            floatPlayer(true);
        else if (y <= h && isOut_)
            floatPlayer(false);
    }
}

void WNNewsDetailViewController::floatPlayer(bool out) {
    isOut_ = out;
    playerBackgroundView_->removeFromSuperview();
    if (out)
        view()->addSubview(playerBackgroundView_);
    else
        contentView_->addSubview(playerBackgroundView_);
    relayoutContent();
}

// ---- the player

void WNNewsDetailViewController::configurePlayer(QMMediaPlayerViewController& player) {
    player.setNeedsNavBarInPortraitForiPad(false);
}

void WNNewsDetailViewController::toPlayWithQMMediaPlayerItem() {
    if (newsType_ != News::kVideoArticle || !newsDetail_) return;
    auto request = WNNewsPlayback::videoNewsRequest(*newsDetail_);
    startPlayer(request, 0);
    WNAnalyticsService::appWatchVideo(request->identifier);
}

void WNNewsDetailViewController::pauseNewsPlay() {
    if (mediaViewController_) mediaViewController_->pause();
}

void WNNewsDetailViewController::stopNewsPlay() { stopPlayer(); }

void WNNewsDetailViewController::continueNewsPlay() {
    if (mediaViewController_) startPlayer(playback_.request, currentPlaybackTime_);
}

void WNNewsDetailViewController::mediaPlayerViewControllerAddtionView() {
    if (!isAppear) return;
    stopNewsPlay();
    continuePlay = true;
}

void WNNewsDetailViewController::mediaPlayerViewControllerDidSelectFullScreenMode(QMMediaPlayerViewController& player,
                                                                                  bool fullScreen) {
    isFullScreen = fullScreen;
    foundation::NotificationCenter::defaultCenter().post(kUINotificationForHideCopy, nullptr);
    int64_t type = newsDetail_ ? newsDetail_->newsType() : -1;
    if (type == News::kVideoArticle) {
        if (!isOut_) {
            playerBackgroundView_->removeFromSuperview();
            if (fullScreen)
                view()->addSubview(playerBackgroundView_);
            else
                contentView_->addSubview(playerBackgroundView_);
        }
        playerBackgroundView_->changeFullScreenMode(fullScreen);
        relayoutContent();
    } else if (type == News::kRichArticle) {
        auto playerView = player.view();
        playerView->removeFromSuperview();
        if (fullScreen) {
            view()->addSubview(playerView);
            playerView->setFrame(view()->bounds());
        } else {
            setPlayerViewInto(this->playerView());
        }
    }
    player.transitionToFullScreenModel(fullScreen);
    if (!fullScreen) setNeedsStatusBarAppearanceUpdate();
    std::string vid = newsDetail_ ? newsDetail_->vid() : std::string();
    WNAnalyticsService::appPlayFullScreenClick(vid, {});
    WNAnalyticsService::appPlayFullScreen(vid, {});
}

void WNNewsDetailViewController::mediaPlayerViewControllerUserDidClickOnPlayOrPauseButton(QMMediaPlayerViewController&,
                                                                                          bool) {
    WNAnalyticsService::appPlayPauseClick(news_ ? news_->newsIdText() : std::string());
}

void WNNewsDetailViewController::mediaPlayerViewControllerDidClickOnShareButton(
    QMMediaPlayerViewController& player, const std::shared_ptr<QMMediaPlayerItem>&) {
    addShareViewIsFullScreen(isFullScreen, mediaViewController());
}
