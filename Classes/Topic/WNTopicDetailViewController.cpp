// The pushed topic page: its life cycle, the two answers, building the
// column and laying it out. The bar's buttons and the player's callbacks
// are in WNTopicDetailViewControllerActions.cpp.
#include "Classes/Topic/WNTopicDetailViewController.h"

#include <algorithm>

#include "Classes/Base/UIViewControllerWNUtility.h"
#include "Classes/Base/WNNaviButton.h"
#include "Classes/Comment/WNCommentReplyTool.h"
#include "Classes/Comment/WNCommentViewController.h"
#include "Classes/Helpers/Player/WNEmbeddedPlayer.h"
#include "Classes/Helpers/Player/WNPlayerView.h"
#include "Classes/Helpers/Refresh/WNRefreshScrollView.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNGlobleVariate.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "Classes/Topic/WNTopicDetailDescView.h"
#include "Classes/Topic/WNTopicDetailTitleView.h"
#include "Classes/Topic/WNTopicPlayer.h"
#include "NetworkService/API/WNTopicAPI.h"
#include "NetworkService/API/WNVideoAPI.h"
#include "NetworkService/Model/TopicDetail.h"
#include "NetworkService/Model/Video.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/log/Log.h"
#include "platform/net/NetError.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace {

// The id goes into the request paths: only a decimal number names a topic.
bool isNumericTopicId(const std::string& topicId) {
    return !topicId.empty() && topicId.size() <= 19 &&
           std::all_of(topicId.begin(), topicId.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

WNTopicDetailViewController::WNTopicDetailViewController() = default;

WNTopicDetailViewController::WNTopicDetailViewController(std::string id) { topicId = std::move(id); }

WNTopicDetailViewController::~WNTopicDetailViewController() {
    if (commentVC_) commentVC_->setDelegate({});
    if (mediaViewController_) WNEmbeddedPlayer::stopAndRemove(*mediaViewController_);
}

std::shared_ptr<WNTopicDetailViewController> WNTopicDetailViewController::self() {
    return std::static_pointer_cast<WNTopicDetailViewController>(shared_from_this());
}

void WNTopicDetailViewController::setTopicDetail(const std::shared_ptr<TopicDetail>& topicDetail) {
    topicDetail_ = topicDetail;
    if (topicDetail) topicId = topicDetail->programIdText();
}

// ---- life cycle

void WNTopicDetailViewController::viewDidLoad() {
    WNTopicDetailBaseViewController::viewDidLoad();
    loadBackButton();
    initContentScrollView();
    initNavigationBar();
    auto player = mediaViewController();
    addChildViewController(player);
    player->view()->setHidden(true);
    view()->addSubview(player->view());
    player->didMoveToParentViewController(this);
    addSmallConstraints();
    reloadData();
}

void WNTopicDetailViewController::initContentScrollView() {
    WNTopicDetailBaseViewController::initContentScrollView();
    contentView_->setDelegate(this);
    playerBackgroundView_ = std::make_shared<WNPlayerView>();
    replyView_ = WNCommentReplyTool::commentReplyToolWithCommentVC(commentVC_, true);
    view()->addSubview(replyView_);
    replyView_->setHidden(true);
}

void WNTopicDetailViewController::initNavigationBar() {
    interactivePopGestureEnabled(true);
    loadDetailButtons();
    bool collected = topicDetail_ && topicDetail_->isCollected();
    if (!topicId.empty()) {
        collected = false;
        for (const auto& row : TopicDetail::subscribedTopics()) {
            if (row->programIdText() != topicId) continue;
            collected = true;
            topicDetail_ = row;
            break;
        }
    }
    setFavouriteSelected(collected);
    if (auto button = backButton.lock()) button->setTitle(title(), ui::ControlState::Normal);
}

void WNTopicDetailViewController::setFavouriteSelected(bool selected) {
    if (auto button = favouriteBtn.lock()) button->setSelected(selected);
}

const std::shared_ptr<QMMediaPlayerViewController>& WNTopicDetailViewController::mediaViewController() {
    if (!mediaViewController_)
        mediaViewController_ = WNTopicPlayer::make(std::shared_ptr<QMMediaViewControllerDelegate>(self(), this));
    return mediaViewController_;
}

void WNTopicDetailViewController::viewWillAppear(bool animated) {
    WNTopicDetailBaseViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(true, false);
    UIViewControllerWNUtility::wn_tabBarHidden(*this, true, false);
}

void WNTopicDetailViewController::viewDidAppear(bool animated) {
    WNTopicDetailBaseViewController::viewDidAppear(animated);
    if (continuePlay && request_ && mediaViewController_) {
        mediaViewController_->startToPlay(request_, currentPlaybackTime_);
        continuePlay = false;
    }
    wn_addNotification();
}

void WNTopicDetailViewController::viewWillDisappear(bool animated) {
    WNTopicDetailBaseViewController::viewWillDisappear(animated);
    if (mediaViewController_) mediaViewController_->pause();
}

void WNTopicDetailViewController::viewDidDisappear(bool animated) {
    WNTopicDetailBaseViewController::viewDidDisappear(animated);
    wn_removeNotification();
    stopRequests();
}

void WNTopicDetailViewController::networkChanged(long status) {
    if (WNGlobleVariate::sharedInstance().previousNetStatus() != 0 || status == 0) return;
    if (!topicDetail_ && isAppear) reloadData();
}

void WNTopicDetailViewController::mediaPlayerViewControllerAddtionView() {
    if (!isAppear || !mediaViewController_) return;
    currentPlaybackTime_ = mediaViewController_->currentPlaybackTime();
    mediaViewController_->stop();
    continuePlay = true;
}

// ---- the answers

void WNTopicDetailViewController::reloadData() {
    if (!isNumericTopicId(topicId)) {
        WN_LOG_WARN("topic detail not requested: the id is not a number");
        return;
    }
    WNViewUtility::wn_showLoading(view());
    stopRequests();
    setVideosAPI(nullptr);
    topicDetailAPI()->start();
}

void WNTopicDetailViewController::handleManager(WNRequest& request, bool) {
    // The page's own stop (leaving it, a new load) is no answer.
    if (request.error && request.error->code == net::URLError::Cancelled) return;
    if (&request == topicDetailAPI_.get())
        detailDidArrive();
    else if (&request == videosAPI_.get())
        videosDidArrive();
}

void WNTopicDetailViewController::detailDidArrive() {
    WNViewUtility::wn_hideLoading(view());
    auto details = topicDetailAPI_->details();
    if (details.empty()) {
        WNAlertMethod::sharedAlertManager().postProgressHudWithMessage(kLoadFailure);
        return;
    }
    topicDetail_ = details.back();
    setShowVideos(topicDetail_->videos());
    currentPlayIndex_ = 0;
    // Made current here, started once the page is built.
    if (!showVideos_.empty()) makeCurrent(showVideos_.front());
    refreshView();
    videosAPI()->refresh();
}

void WNTopicDetailViewController::videosDidArrive() {
    std::vector<std::shared_ptr<Video>> loaded = videosAPI_->videos();
    size_t n = loaded.size();
    size_t shown = collectionView_ ? collectionView_->showVideos.size() : showVideos_.size();
    // Nothing more to show: the strip's right end stops offering more.
    if (collectionView_ && (n == 0 || shown >= n)) collectionView_->removeRefreshView();
    setShowVideos(std::move(loaded));
    // The current video stays; its place in the new list is the one marked.
    auto at = std::find_if(showVideos_.begin(), showVideos_.end(), [&](const auto& video) {
        return currentVideo_ && video->videoId() == currentVideo_->videoId();
    });
    if (at != showVideos_.end())
        currentPlayIndex_ = static_cast<size_t>(at - showVideos_.begin());
    else if (currentPlayIndex_ >= showVideos_.size())
        currentPlayIndex_ = 0;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    foundation::dispatchMain([weak] {
        auto page = std::dynamic_pointer_cast<WNTopicDetailViewController>(weak.lock());
        if (page && page->collectionView_) page->collectionView_->reloadData(false);
    });
}

// ---- the current video

void WNTopicDetailViewController::makeCurrent(const std::shared_ptr<Video>& video) {
    if (!video || (currentVideo_ && currentVideo_->videoId() == video->videoId())) return;
    currentVideo_ = video;
    currentPlayName_ = video->name();
    currentPlayId_ = video->videoIdText();
    if (titleView_) titleView_->setCurrentVideo(video);
}

void WNTopicDetailViewController::setCurrentVideo(const std::shared_ptr<Video>& video) {
    makeCurrent(video);
    toPlayWithQMMediaPlayerItem();
}

void WNTopicDetailViewController::toPlayWithQMMediaPlayerItem() {
    // A video without an id is nothing the player could ask for.
    if (!currentVideo_ || currentPlayId_.empty()) return;
    request_ = playRequest(*currentVideo_, false);
    mediaViewController()->startToPlay(request_);
    WNAnalyticsService::appWatchVideo(request_->identifier);
}

void WNTopicDetailViewController::setShowVideos(std::vector<std::shared_ptr<Video>> videos) {
    showVideos_ = std::move(videos);
    WNTopicPlayer::setPlayList(*mediaViewController(), playRequests(showVideos_));
}

void WNTopicDetailViewController::playNextVideo() {
    if (showVideos_.empty()) return;
    currentPlayIndex_ = currentPlayIndex_ + 1 >= showVideos_.size() ? 0 : currentPlayIndex_ + 1;
    setCurrentVideo(showVideos_[currentPlayIndex_]);
    if (collectionView_) collectionView_->reloadData(true);
}

// ---- building the page

void WNTopicDetailViewController::refreshView() {
    if (titleView_) titleView_->removeFromSuperview();
    titleView_ = WNTopicDetailTitleView::create(topicDetail_, true);
    contentView_->addSubview(titleView_);
    contentView_->addSubview(playerBackgroundView_);
    // A topic without videos shows no player.
    if (currentVideo_)
        playerBackgroundView_->showPlayerView(mediaViewController()->view());
    else
        playerBackgroundView_->hidePlayerView();
    refreshDescView();
    if (commentVC_) {
        commentVC_->setDelegate({});
        commentVC_->view()->removeFromSuperview();
        commentVC_->removeFromParentViewController();
    }
    commentVC_ = std::make_shared<WNCommentViewController>(ui::wScale(1024) - 2 * ui::wScale(kSideMargin), true);
    replyView_->setCommentVC(commentVC_);
    commentVC_->setSourceId(topicDetail_->commentId());
    commentVC_->setProgrammId(topicDetail_->programIdText());
    commentVC_->setSourceTitle(topicDetail_->title());
    commentVC_->setDelegate(std::shared_ptr<WNCommentViewDelegate>(self(), this));
    commentView_ = commentVC_->view();
    commentVC_->setShowTipView(contentView_);
    addChildViewController(commentVC_);
    contentView_->addSubview(commentView_);
    commentVC_->didMoveToParentViewController(this);
    if (!collectionView_) {
        collectionView_ = WNTopicCollectionView::create(true);
        collectionView_->delegate = std::shared_ptr<WNTopicCollectionViewDelegate>(self(), this);
        contentView_->addSubview(collectionView_);
    }
    collectionView_->reloadData(true);
    contentView_->setScrollEnabled(true);
    contentView_->setScrollsToTop(true);
    addSmallConstraints();
    toPlayWithQMMediaPlayerItem();
    if (currentVideo_) titleView_->setCurrentVideo(currentVideo_);
}

void WNTopicDetailViewController::refreshDescView() {
    if (descView_) descView_->removeFromSuperview();
    descView_ = WNTopicDetailDescView::create(topicDetail_, true);
    contentView_->addSubview(descView_);
}

// ---- layout

double WNTopicDetailViewController::playerAreaHeight() const {
    return playerBackgroundView_->isHidden() ? 0 : playerBackgroundView_->height();
}

void WNTopicDetailViewController::addSmallConstraints() {
    if (!isViewLoaded()) return;
    WNCommentReplyTool::pinColumnAboveBar(view(), contentView_, replyView_, kContentTop);
    view()->setNeedsLayout();
    layoutColumn();
}

void WNTopicDetailViewController::viewDidLayoutSubviews() { layoutColumn(); }

// The column from top to bottom: the title block, the player's place (kept
// free while the player floats), the description, the strip, the comments.
void WNTopicDetailViewController::layoutColumn() {
    if (!contentView_) return;
    const double width = ui::wScale(1024);
    const double margin = ui::wScale(kSideMargin);
    double top = 0;
    if (titleView_) {
        titleView_->setFrame({0, top, width, titleView_->height()});
        top += titleView_->height();
    }
    double playerHeight = playerAreaHeight();
    if (isFullScreen) {
        playerBackgroundView_->setFrame(view()->bounds());
    } else if (isOut_) {
        playerBackgroundView_->setFrame({margin, kContentTop, width - 2 * margin, playerHeight});
    } else {
        playerBackgroundView_->setFrame({margin, top, width - 2 * margin, playerHeight});
    }
    top += playerHeight;
    if (descView_) {
        descView_->setFrame({0, top, width, descView_->height()});
        top += descView_->height();
    }
    if (collectionView_) {
        collectionView_->setFrame({0, top, width, WNTopicCollectionView::cellHeight()});
        top += WNTopicCollectionView::cellHeight();
    }
    if (commentVC_) {
        commentView_->setFrame({margin, top, width - 2 * margin, commentVC_->height()});
        top += commentVC_->height();
    }
    contentView_->setContentSize({contentView_->bounds().size.width, top});
}

void WNTopicDetailViewController::commentViewFinishLoad(double) {
    if (commentVC_) addSmallConstraints();
}
