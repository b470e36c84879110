#include "Classes/News/WNNewsDetailBaseController.h"

#include <algorithm>

#include "Classes/AppState/WNAppState.h"
#include "Classes/Comment/WNCommentReplyTool.h"
#include "Classes/Comment/WNCommentViewController.h"
#include "Classes/Helpers/Player/WNEmbeddedPlayer.h"
#include "Classes/Helpers/Refresh/WNRefreshScrollView.h"
#include "Classes/Helpers/Refresh/WNRefreshViewType.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "Classes/Mine/Controller/Login/WNLoginWebViewController.h"
#include "NetworkService/API/WNNewsAPI.h"
#include "NetworkService/Model/News.h"
#include "NetworkService/Model/NewsRichVideo.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/log/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

WNNewsDetailBaseController::~WNNewsDetailBaseController() {
    if (newsDetailAPI_) newsDetailAPI_->stop();
    if (relatedNewsAPI_) relatedNewsAPI_->stop();
    if (mediaViewController_) {
        WNEmbeddedPlayer::stopAndRemove(*mediaViewController_);
    }
}

bool WNNewsDetailBaseController::isNumericNewsId(const std::string& newsId) {
    return !newsId.empty() && newsId.size() <= 19 &&
           std::all_of(newsId.begin(), newsId.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::shared_ptr<ui::View> WNNewsDetailBaseController::loadingHost() { return view(); }

// ---- the scroll view

void WNNewsDetailBaseController::buildScrollView(bool fullScreenBar) {
    contentView_ = std::make_shared<WNRefreshScrollView>(ui::Rect{}, false, WNRefreshViewTypeFooter);
    contentView_->setBounces(true);
    contentView_->setRefreshDelegate(this);
    contentView_->showFooter();
    view()->addSubview(contentView_);
    replyView_ = WNCommentReplyTool::commentReplyToolWithCommentVC(nullptr, fullScreenBar);
    view()->addSubview(replyView_);
    replyView_->setHidden(true);
}

double WNNewsDetailBaseController::stackContent(
    const std::vector<std::pair<std::shared_ptr<ui::View>, double>>& viewsAndHeights, double top) {
    for (const auto& [view, height] : viewsAndHeights) {
        if (!view) continue;
        view->setFrame({contentX_, top, contentWidth_, height});
        top += height;
    }
    return top;
}

void WNNewsDetailBaseController::finishContent(double bottom) {
    if (!contentView_) return;
    contentView_->setContentSize({contentView_->bounds().size.width, bottom});
}

// ---- requests

void WNNewsDetailBaseController::stopRequests() {
    if (newsDetailAPI_) newsDetailAPI_->stop();
    if (relatedNewsAPI_) relatedNewsAPI_->stop();
}

void WNNewsDetailBaseController::requestDetail(const std::string& newsId) {
    stopRequests();
    relatedNewsAPI_.reset();
    if (!isNumericNewsId(newsId)) {
        // Only a number names an article; anything else would change the request's path.
        logging::Log::logText(logging::kFlagWarning, 0, __FILE__, __func__, __LINE__,
                              "news detail not requested: the id is not a number (" + newsId + ")");
        return;
    }
    WNViewUtility::wn_showLoading(loadingHost());
    if (!newsDetailAPI_) {
        newsDetailAPI_ = WNRequest::createRequestWithDelegate<WNNewsAPI>(
            std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this));
        newsDetailAPI_->setRequestType(WNNewsAPI::kDetail);
    }
    newsDetailAPI_->setNewsId(newsId);
    newsDetailAPI_->start();
}

void WNNewsDetailBaseController::refreshRelated() {
    relatedNewsAPI_ = WNRequest::createRequestWithDelegate<WNNewsAPI>(
        std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this));
    relatedNewsAPI_->setRequestType(WNNewsAPI::kRelated);
    relatedNewsAPI_->setNewsId(news_ ? news_->newsIdText() : std::string());
    relatedNewsAPI_->refresh();
}

void WNNewsDetailBaseController::handleManager(WNRequest& request, bool) {
    WNViewUtility::wn_hideLoading(loadingHost(), true);
    auto* api = dynamic_cast<WNNewsAPI*>(&request);
    // The page's own stop (a new choice, leaving) is no answer at all.
    if (!api || api->wasCancelled()) return;
    if (api == newsDetailAPI_.get()) {
        auto rows = api->news();
        if (rows.empty()) return detailMissing();
        newsDetail_ = rows.back();
        detailDidArrive();
        refreshRelated();
    } else if (api == relatedNewsAPI_.get()) {
        relatedNews_ = api->news();
        if (relatedNews_.empty()) relatedViewShowNoneView();
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        foundation::RunLoop::main().post([weak] {
            auto self = std::dynamic_pointer_cast<WNNewsDetailBaseController>(weak.lock());
            if (self && self->collectionView_) self->collectionView_->reloadData();
        });
    }
}

void WNNewsDetailBaseController::detailMissing() {
    WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
}

void WNNewsDetailBaseController::relatedViewShowNoneView() {
    if (!detailView_ || !collectionView_) return;
    collectionViewHeight_ = collectionView_->showNoDataView();
    relayoutContent();
}

// ---- comments

void WNNewsDetailBaseController::buildCommentList(double width) {
    commentVC_ = std::make_shared<WNCommentViewController>(width, true);
    commentVC_->setSourceId(news_->commentId());
    commentVC_->setProgrammId(news_->newsIdText());
    commentVC_->setSourceTitle(news_->name());
    commentVC_->setDelegate(std::shared_ptr<WNCommentViewDelegate>(shared_from_this(), this));
    commentVC_->setShowTipView(contentView_);
    replyView_->commentVC = commentVC_;
    addChildViewController(commentVC_);
    contentView_->addSubview(commentVC_->view());
    commentVC_->didMoveToParentViewController(this);
}

void WNNewsDetailBaseController::removeCommentList() {
    if (!commentVC_) return;
    commentVC_->setDelegate({});
    commentVC_->view()->removeFromSuperview();
    commentVC_->removeFromParentViewController();
    commentVC_.reset();
}

void WNNewsDetailBaseController::removeContentViews() {
    if (contentView_) {
        contentView_->setScrollEnabled(false);
        contentView_->endFootRefresh();
    }
    if (replyView_) replyView_->setHidden(true);
    if (collectionView_) collectionView_->removeFromSuperview();
    collectionView_.reset();
    if (detailView_) detailView_->removeFromSuperview();
    detailView_.reset();
    removeCommentList();
}

void WNNewsDetailBaseController::commentViewFinishLoad(double) {
    if (commentVC_) relayoutContent();
}

bool WNNewsDetailBaseController::startFooterRefreshToDo(WNRefreshScrollView&) {
    WNCommentViewController::loadMoreBelow(commentVC_, contentView_);
    return true;
}

void WNNewsDetailBaseController::scrollToComments(double hiddenHeight) {
    if (!commentVC_ || !contentView_) return;
    replyView_->setHidden(false);
    view()->updateConstraints();
    view()->layoutIfNeeded();
    relayoutContent();
    double y = commentVC_->view()->frame().origin.y - hiddenHeight;
    if (auto line = commentVC_->topLine())
        y = line->convertRectTo(line->bounds(), contentView_.get()).origin.y - hiddenHeight;
    double limit = contentView_->contentSize().height - contentView_->frame().size.height;
    if (y > 0 && limit > 0) contentView_->setContentOffset({0, std::min(y, limit)}, true);
    WNAnalyticsService::appCommentClick();
}

// ---- links

void WNNewsDetailBaseController::richDetailWillJumpToUrl(const std::optional<std::string>& url,
                                                         const std::string& title) {
    auto page = std::make_shared<WNLoginWebViewController>();
    page->setUrlString(url.value_or(""));
    page->setTitle(title);
    if (auto* navigation = navigationController()) navigation->pushViewController(page, true);
}

// ---- the player and inline videos

const std::shared_ptr<QMMediaPlayerViewController>& WNNewsDetailBaseController::mediaViewController() {
    if (!mediaViewController_) {
        mediaViewController_ = std::make_shared<QMMediaPlayerViewController>(
            QMMediaPlayerViewController::kAppearenceStyleHD,
            std::shared_ptr<QMMediaViewControllerDelegate>(shared_from_this(), this));
        configurePlayer(*mediaViewController_);
    }
    return mediaViewController_;
}

void WNNewsDetailBaseController::startPlayer(const std::shared_ptr<QMMediaPlayRequest>& request, double fromDuration) {
    mediaViewController()->startToPlay(request, fromDuration);
}

double WNNewsDetailBaseController::playerPosition() {
    return mediaViewController_ ? mediaViewController_->currentPlaybackTime() : 0;
}

std::shared_ptr<WNNewsRichDetailView> WNNewsDetailBaseController::richBody() const {
    return std::dynamic_pointer_cast<WNNewsRichDetailView>(detailView_);
}

void WNNewsDetailBaseController::backupPlayTime() { playback_.backupPlayTime(playerPosition()); }

void WNNewsDetailBaseController::stopPlayer() {
    if (!mediaViewController_) return;
    currentPlaybackTime_ = playerPosition();
    mediaViewController_->stop();
}

void WNNewsDetailBaseController::removePlayer() {
    if (!mediaViewController_) return;
    backupPlayTime();
    WNEmbeddedPlayer::stopAndRemove(*mediaViewController_);
    mediaViewController_.reset();
}

void WNNewsDetailBaseController::setPlayerViewInto(const std::shared_ptr<ui::View>& container) {
    auto body = richBody();
    if (!body || !container) return;
    body->insertPlayerView(mediaViewController()->view(), container);
}

void WNNewsDetailBaseController::richDetailStartToPlay(const std::shared_ptr<ui::View>& container,
                                                       const std::shared_ptr<NewsRichVideo>& video) {
    if (!video || !newsDetail_) return;
    currentVideo_ = video;
    playerView_ = container;
    backupPlayTime();
    double from = playback_.resumePosition(video->data_vid.value_or(""));
    playback_.request = WNNewsPlayback::inlineRequest(*video, *newsDetail_);
    auto request = playback_.request;
    double top = container ? container->frame().origin.y : 0;
    if (auto body = richBody(); body && container)
        top = container->convertRectTo(container->bounds(), body.get()).origin.y + body->frame().origin.y;
    auto scroll = contentView_;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    ui::View::animate(
        kScrollDuration,
        [scroll, top] {
            if (scroll) scroll->setContentOffset({0, top});
        },
        [weak, request, from, container](bool) {
            auto self = std::dynamic_pointer_cast<WNNewsDetailBaseController>(weak.lock());
            if (!self) return;
            if (self->mediaViewController_) self->mediaViewController_->stop();
            self->setPlayerViewInto(container);
            self->startPlayer(request, from);
            WNAnalyticsService::appWatchVideo(request->identifier);
        });
}

void WNNewsDetailBaseController::richDetailFinishParseHTMLContent(WNNewsRichDetailView& body) {
    if (!playback_.request) return;
    const auto& covers = body.videoDictionary();
    auto found = covers.find(playback_.request->identifier);
    if (found != covers.end()) playerView_ = found->second;
}

void WNNewsDetailBaseController::mediaPlayerViewControllerWillDismiss(QMMediaPlayerViewController& player) {
    backupPlayTime();
    player.stop();
    player.view()->removeFromSuperview();
}

void WNNewsDetailBaseController::mediaPlayerViewControllerVideoDidPlayToEnd(QMMediaPlayerViewController&,
                                                                            const std::shared_ptr<QMMediaPlayerItem>&) {
    playback_.videoDidPlayToEnd();
}

void WNNewsDetailBaseController::mediaPlayerViewControllerDidChangeAirPlayState(QMMediaPlayerViewController&,
                                                                                long state) {
    if (auto application = WNAppState::shared()) application->setAirPlayState(state == 0);
}
