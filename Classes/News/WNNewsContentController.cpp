#include "Classes/News/WNNewsContentController.h"

#include "Classes/Comment/WNCommentReplyTool.h"
#include "Classes/Comment/WNCommentViewController.h"
#include "Classes/Helpers/Paste/WNPasteLabel.h"
#include "Classes/Helpers/Refresh/WNRefreshScrollView.h"
#include "Classes/News/WNNewsDetailViewController.h"
#include "Classes/News/WNNewsMeasures.h"
#include "Classes/News/WNNewsShare.h"
#include "Classes/Share/WNShareViewController.h"
#include "NetworkService/API/WNNewsAPI.h"
#include "NetworkService/Model/News.h"
#include "NetworkService/Model/NewsRichVideo.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

WNNewsContentController::WNNewsContentController() = default;

double WNNewsContentController::paneWidth() const { return WNNewsMeasures::paneWidth(); }

// ---- life cycle

void WNNewsContentController::viewDidLoad() {
    WNNewsDetailBaseController::viewDidLoad();
    collectionViewHeight_ = WNNewsCollectionView::cellHeight();
    commentViewWidth_ = ui::wScale(535);
    buildScrollView(false);
    updateDefaultContraints();
}

void WNNewsContentController::viewWillAppear(bool animated) {
    WNNewsDetailBaseController::viewWillAppear(animated);
    if (!titleView_) {
        titleView_ = WNNewsDetailTitleView::create(nullptr, false);
        titleView_->setHidden(true);
        view()->addSubview(titleView_);
        updateDefaultContraints();
    }
}

void WNNewsContentController::viewDidAppear(bool animated) {
    WNNewsDetailBaseController::viewDidAppear(animated);
    wn_addNotification();
    if (continuePlay) {
        continueToPlay();
        continuePlay = false;
    }
    isAppear_ = true;
    canRefresh = true;
}

void WNNewsContentController::viewDidDisappear(bool animated) {
    WNNewsDetailBaseController::viewDidDisappear(animated);
    foundation::NotificationCenter::defaultCenter().post(kUINotificationForHideCopy, nullptr);
    wn_removeNotification();
    if (canRefresh) {
        stopRequests();
        removePlayer();
    }
    isAppear_ = false;
}

void WNNewsContentController::viewDidLayoutSubviews() { relayoutContent(); }

// ---- choosing an article

void WNNewsContentController::setNews(const std::shared_ptr<News>& news) {
    news_ = news;
    removePlayer();
    playback_.forgetPositions();
    removeViews();
    newsDetail_.reset();
    relatedNews_.clear();
    if (news_) requestDetail(news_->newsIdText());
}

void WNNewsContentController::removeViews() {
    if (titleView_) titleView_->removeFromSuperview();
    titleView_.reset();
    removeContentViews();
}

void WNNewsContentController::detailDidArrive() { refreshView(); }

void WNNewsContentController::refreshView() {
    removeViews();
    titleView_ = WNNewsDetailTitleView::create(news_, false);
    titleView_->deletate = std::shared_ptr<WNNewsDetailTitleViewDelegate>(shared_from_this(), this);
    view()->addSubview(titleView_);
    buildCommentList(commentViewWidth_);
    refreshContentView();
    contentView_->setScrollEnabled(true);
    contentView_->setContentOffset({0, 0}, false);
    updateDefaultContraints();
    toPlayWithQMMediaPlayerItem();
}

void WNNewsContentController::refreshContentView() {
    if (detailView_) detailView_->removeFromSuperview();
    if (!collectionView_) {
        collectionView_ = WNNewsCollectionView::create(false);
        collectionView_->delegate = std::shared_ptr<WNNewsCollectionViewDelegate>(shared_from_this(), this);
    }
    contentView_->addSubview(collectionView_);
    collectionViewHeight_ = WNNewsCollectionView::cellHeight();
    if (newsDetail_->newsType() != News::kRichArticle) {
        auto desc = WNNewsDetailDescView::create(newsDetail_, false);
        desc->deletate = std::shared_ptr<WNNewsDetailDescViewDelegate>(shared_from_this(), this);
        detailView_ = desc;
    } else {
        detailView_ = WNNewsRichDetailView::detailViewWith(
            newsDetail_, false, false, std::shared_ptr<WNNewsRichDetailViewDelegate>(shared_from_this(), this));
    }
    contentView_->insertSubview(detailView_, 0);
    relayoutContent();
}

// ---- layout

void WNNewsContentController::updateDefaultContraints() {
    if (!isViewLoaded()) return;
    auto page = view();
    bool barShown = replyView_ && !replyView_->isHidden();
    if (titleView_) {
        double height = titleView_->height();
        titleView_->remakeConstraints([&](ui::ConstraintMaker& make) {
            make.top().left().right().equalTo(page);
            make.height().equalTo(height);
        });
    }
    if (barShown) {
        double height = ui::hScale(50);
        replyView_->remakeConstraints([&](ui::ConstraintMaker& make) {
            make.left().right().bottom().equalTo(page);
            make.height().equalTo(height);
        });
    }
    contentView_->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.left().right().equalTo(page);
        if (titleView_)
            make.top().equalTo(ui::bottomOf(titleView_));
        else
            make.top().equalTo(page);
        if (barShown)
            make.bottom().equalTo(ui::topOf(replyView_));
        else
            make.bottom().equalTo(page);
    });
    page->setNeedsLayout();
}

void WNNewsContentController::relayoutContent() {
    if (!contentView_) return;
    contentX_ = 0;
    contentWidth_ = paneWidth();
    double bodyHeight = detailView_ ? detailView_->frame().size.height : 0;
    double bottom = stackContent({{detailView_, bodyHeight}, {collectionView_, collectionViewHeight_}}, 0);
    if (commentVC_) {
        commentVC_->view()->setFrame({ui::wScale(20), bottom, commentViewWidth_, commentVC_->height()});
        bottom += commentVC_->height();
    }
    finishContent(bottom);
}

// ---- title block, comments, share, related news

void WNNewsContentController::commentBtnDidClick() {
    if (!commentVC_) return;
    updateDefaultContraints();
    scrollToComments(0);
}

void WNNewsContentController::changeFontBtnDidClick() {
    if (!newsDetail_ || !contentView_) return;
    playerView_.reset();
    refreshContentView();
    updateDefaultContraints();
    // The rebuilt body tells which of its covers holds the playing video.
    if (auto container = playerView(); container && mediaViewController_) setPlayerViewInto(container);
}

void WNNewsContentController::shareBtnDidClick() {
    if (auto target = delegate.lock()) target->shareButtonClick();
}

void WNNewsContentController::commentViewCommentCountDidChange(long count) {
    if (titleView_) titleView_->setCommentCount(count);
}

void WNNewsContentController::newsCollectionViewDidSelectedNews(const std::shared_ptr<News>& news) {
    auto page = std::make_shared<WNNewsDetailViewController>();
    page->setNews(news);
    page->setTitle(kRelatedNewsTitle);
    if (auto* navigation = navigationController()) navigation->pushViewController(page, true);
}

// ---- video

void WNNewsContentController::configurePlayer(QMMediaPlayerViewController& player) {
    player.setNeedsBackButtonInPortrait(true);
    player.setDisplayCloseButton(true);
}

void WNNewsContentController::toPlayWithQMMediaPlayerItem() {
    // A detail that arrives while the pane is away starts nothing, now or later.
    if (!isAppear_ || !newsDetail_ || newsDetail_->newsType() != News::kVideoArticle) return;
    if (auto target = delegate.lock())
        target->mediaPlayerStartToPlayWithRequest(WNNewsPlayback::videoNewsRequest(*newsDetail_));
}

void WNNewsContentController::continueToPlay() {
    if (!mediaViewController_) return;
    // With no inline video current (closed, or played to its end) there is nothing to continue.
    if (!playback_.request) return;
    startPlayer(playback_.request, currentPlaybackTime_);
}

void WNNewsContentController::mediaPlayerViewControllerAddtionView() {
    if (!isAppear_) return;
    canRefresh = false;
    stopPlayer();
    continuePlay = true;
}

void WNNewsContentController::mediaPlayerViewControllerDidSelectFullScreenMode(QMMediaPlayerViewController& player,
                                                                               bool fullScreen) {
    isFullScreen = fullScreen;
    auto playerView = player.view();
    auto target = delegate.lock();
    if (fullScreen) {
        ui::Rect onScreen = playerView->convertRectTo(playerView->bounds(), view().get());
        playerView->removeFromSuperview();
        view()->addSubview(playerView);
        playerView->setFrame(onScreen);
        playerView->remakeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(view()); });
        view()->layoutIfNeeded();
    } else {
        ui::Rect inScroll = playerView->convertRectTo(playerView->bounds(), contentView_.get());
        playerView->removeFromSuperview();
        playerView->remakeConstraints([](ui::ConstraintMaker&) {});
        contentView_->addSubview(playerView);
        playerView->setFrame(inScroll);
    }
    WNAnalyticsService::appPlayFullScreenClick(newsDetail_ ? newsDetail_->vid() : std::string(), {});
    WNAnalyticsService::appPlayFullScreen(newsDetail_ ? newsDetail_->vid() : std::string(), {});
    if (target) {
        std::function<void(bool)> completion;
        if (!fullScreen) {
            std::weak_ptr<ui::ViewController> weak = weak_from_this();
            completion = [weak](bool) {
                auto self = std::dynamic_pointer_cast<WNNewsContentController>(weak.lock());
                if (self && self->mediaViewController_) self->setPlayerViewInto(self->playerView());
            };
        }
        target->newsDetailViewDidSelectFullScreenMode(fullScreen, completion);
    }
    player.transitionToFullScreenModel(fullScreen);
}

void WNNewsContentController::mediaPlayerViewControllerUserDidClickOnPlayOrPauseButton(QMMediaPlayerViewController&,
                                                                                       bool) {
    WNAnalyticsService::appPlayPauseClick(newsDetail_ ? newsDetail_->vid() : std::string());
}

void WNNewsContentController::mediaPlayerViewControllerDidClickOnShareButton(
    QMMediaPlayerViewController&, const std::shared_ptr<QMMediaPlayerItem>&) {
    isFullScreen = true;
    addShareViewIsFullScreen(true, mediaViewController());
    WNNewsShareTarget target{WNNewsShare::kVideoShare, currentVideo_ ? currentVideo_->data_vid.value_or("") : ""};
    WNNewsShare::configure(*shareViewCtrl(), target, news_.get());
}
