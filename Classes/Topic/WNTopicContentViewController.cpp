#include "Classes/Topic/WNTopicContentViewController.h"

#include "Classes/Comment/WNCommentReplyTool.h"
#include "Classes/Comment/WNCommentViewController.h"
#include "Classes/Helpers/Refresh/WNRefreshScrollView.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "Classes/News/WNNewsMeasures.h"
#include "Classes/Topic/WNTopicDetailDescView.h"
#include "NetworkService/API/WNTopicAPI.h"
#include "NetworkService/API/WNVideoAPI.h"
#include "NetworkService/Model/Topic.h"
#include "NetworkService/Model/TopicDetail.h"
#include "NetworkService/Model/Video.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Screen.h"

namespace {

constexpr const char* kTopicLoadFailed = "加载失败，请稍后重试";

}  // namespace

WNTopicContentViewController::WNTopicContentViewController() = default;

WNTopicContentViewController::~WNTopicContentViewController() {
    if (commentVC_) commentVC_->setDelegate({});
}

std::shared_ptr<WNTopicContentViewController> WNTopicContentViewController::self() {
    return std::static_pointer_cast<WNTopicContentViewController>(shared_from_this());
}

// ---- life cycle

void WNTopicContentViewController::viewDidLoad() {
    WNTopicDetailBaseViewController::viewDidLoad();
    initContentScrollView();
}

void WNTopicContentViewController::initContentScrollView() {
    WNTopicDetailBaseViewController::initContentScrollView();
    replyView_ = WNCommentReplyTool::commentReplyToolWithCommentVC(commentVC_, false);
    view()->addSubview(replyView_);
    replyView_->setHidden(true);
}

void WNTopicContentViewController::viewDidAppear(bool animated) {
    WNTopicDetailBaseViewController::viewDidAppear(animated);
    isAppear_ = true;
    canRefresh = true;
}

void WNTopicContentViewController::viewDidDisappear(bool animated) {
    WNTopicDetailBaseViewController::viewDidDisappear(animated);
    if (canRefresh) stopRequests();
    isAppear_ = false;
}

// ---- opening a topic

void WNTopicContentViewController::setTopic(const std::shared_ptr<Topic>& topic, const std::shared_ptr<Video>& video) {
    if (topic) {
        topic_ = topic;
        selectedVideo_ = video;
        topicId = topic->programIdText();
        removeViews();
        removeData();
        reloadData();
        return;
    }
    if (!video || (currentVideo_ && currentVideo_->videoId() == video->videoId())) return;
    selectedVideo_ = video;
    bool found = handleSelectedVideoNeedSwitchToFirst(false);
    if (collectionView_) collectionView_->reloadData(found);
}

void WNTopicContentViewController::reloadData() {
    loadViewIfNeeded();
    if (indexPath.row != 0) WNViewUtility::wn_showLoading(view());
    stopRequests();
    setVideosAPI(nullptr);
    topicDetailAPI()->start();
}

void WNTopicContentViewController::handleManager(WNRequest& request, bool isSuccess) {
    if (&request == topicDetailAPI_.get())
        detailDidArrive(isSuccess);
    else if (&request == videosAPI_.get())
        videosDidArrive();
}

void WNTopicContentViewController::detailDidArrive(bool isSuccess) {
    WNViewUtility::wn_removeLoading(view());
    auto details = topicDetailAPI_->details();
    if (details.empty()) {
        WNAlertMethod::sharedAlertManager().postProgressHudWithMessage(kTopicLoadFailed);
        return;
    }
    topicDetail_ = details.back();
    setShowVideos(topicDetail_->videos());
    if (!selectedVideo_ && !showVideos_.empty()) {
        currentPlayIndex_ = 0;
        setCurrentVideo(showVideos_.front());
    }
    refreshView();
    if (isSuccess) videosAPI()->refresh();
}

void WNTopicContentViewController::videosDidArrive() {
    std::vector<std::shared_ptr<Video>> loaded = videosAPI_->videos();
    size_t n = loaded.size();
    if (n == 0 || showVideos_.size() >= n) {
        // Nothing more to show: the strip's right end stops offering more.
        if (collectionView_) collectionView_->removeRefreshView();
    }
    setShowVideos(std::move(loaded));
    bool found = handleSelectedVideoNeedSwitchToFirst(true);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    foundation::dispatchMain([weak, found] {
        auto pane = std::dynamic_pointer_cast<WNTopicContentViewController>(weak.lock());
        if (pane && pane->collectionView_) pane->collectionView_->reloadData(found);
    });
}

// The chosen video (by id) becomes current once the list is known. With no
// choice the current video stays when the new list still holds it, so a
// video that already plays is not started a second time; otherwise, when
// asked to, the first one plays. An empty list makes nothing current.
bool WNTopicContentViewController::handleSelectedVideoNeedSwitchToFirst(bool fallBack) {
    bool result = false;
    auto chosen = std::move(selectedVideo_);
    selectedVideo_.reset();
    if (chosen) {
        for (size_t i = 0; i < showVideos_.size(); ++i) {
            if (showVideos_[i]->videoId() != chosen->videoId()) continue;
            currentPlayIndex_ = i;
            setCurrentVideo(showVideos_[i]);
            return true;
        }
    }
    if (!fallBack || showVideos_.empty()) return result;
    if (!chosen && currentVideo_) {
        for (size_t i = 0; i < showVideos_.size(); ++i) {
            if (showVideos_[i]->videoId() != currentVideo_->videoId()) continue;
            currentPlayIndex_ = i;
            return true;
        }
    }
    currentPlayIndex_ = 0;
    setCurrentVideo(showVideos_.front());
    return true;
}

void WNTopicContentViewController::setCurrentVideo(const std::shared_ptr<Video>& video) {
    if (!video) return;
    if (!currentVideo_ || currentVideo_->videoId() != video->videoId()) {
        currentVideo_ = video;
        currentPlayName_ = video->name();
        currentPlayId_ = video->videoIdText();
        if (titleView_) titleView_->setCurrentVideo(video);
    }
    toPlayWithQMMediaPlayerItem();
}

void WNTopicContentViewController::toPlayWithQMMediaPlayerItem() {
    // A video without an id is nothing the player could ask for.
    if (!isAppear_ || !currentVideo_ || currentPlayId_.empty()) return;
    if (auto target = delegate.lock()) target->mediaPlayerStartToPlayWithRequest(playRequest(*currentVideo_, false));
}

void WNTopicContentViewController::setShowVideos(std::vector<std::shared_ptr<Video>> videos) {
    showVideos_ = std::move(videos);
    if (auto target = delegate.lock()) target->mediaPlayerSetPlayRequest(playRequests(showVideos_));
}

// ---- following the player

void WNTopicContentViewController::playerdidChangePlayerItem(const std::shared_ptr<QMMediaPlayRequest>& request) {
    for (size_t i = 0; request && i < showVideos_.size(); ++i) {
        const auto& video = showVideos_[i];
        if (video->videoIdText() != request->identifier) continue;
        currentVideo_ = video;
        currentPlayName_ = video->name();
        currentPlayId_ = video->videoIdText();
        if (titleView_) titleView_->setCurrentVideo(video);
        currentPlayIndex_ = i;
        break;
    }
    if (collectionView_ && !showVideos_.empty()) collectionView_->reloadData(true);
}

void WNTopicContentViewController::toRunLoopPlay() {
    if (showVideos_.empty()) return;
    currentPlayIndex_ = currentPlayIndex_ + 1 >= showVideos_.size() ? 0 : currentPlayIndex_ + 1;
    auto next = showVideos_[currentPlayIndex_];
    // A list of one video plays it again: the same id must start anew.
    if (currentVideo_ && currentVideo_->videoId() == next->videoId())
        toPlayWithQMMediaPlayerItem();
    else
        setCurrentVideo(next);
    if (collectionView_) collectionView_->reloadData(true);
}

void WNTopicContentViewController::topicCollectionViewDidSelectedVideo(const std::shared_ptr<Video>& video,
                                                                       size_t index) {
    currentPlayIndex_ = index;
    setCurrentVideo(video);
    if (collectionView_) collectionView_->reloadData(true);
    WNAnalyticsService::appTopicsRelatedPart(topic_ ? topic_->programIdText() : std::string(), video->videoIdText());
}

// ---- views

const std::shared_ptr<WNTopicCollectionView>& WNTopicContentViewController::strip() {
    if (!collectionView_) {
        collectionView_ = WNTopicCollectionView::create(false);
        collectionView_->delegate = std::shared_ptr<WNTopicCollectionViewDelegate>(self(), this);
        contentView_->addSubview(collectionView_);
    }
    return collectionView_;
}

void WNTopicContentViewController::refreshView() {
    removeViews();
    titleView_ = WNTopicDetailTitleView::create(topicDetail_, false);
    titleView_->deletate = std::shared_ptr<WNTopicDetailTitleViewDelegate>(self(), this);
    if (currentVideo_) titleView_->setCurrentVideo(currentVideo_);
    view()->addSubview(titleView_);
    refreshDescView();
    contentView_->setScrollEnabled(true);
    contentView_->setScrollsToTop(true);
    contentView_->setContentOffset({0, 0}, false);
    commentVC_ = std::make_shared<WNCommentViewController>(ui::wScale(535), true);
    commentVC_->setSourceId(topicDetail_->commentId());
    commentVC_->setProgrammId(topicDetail_->programIdText());
    commentVC_->setSourceTitle(topicDetail_->title());
    commentVC_->setDelegate(std::shared_ptr<WNCommentViewDelegate>(self(), this));
    commentVC_->setShowTipView(contentView_);
    addChildViewController(commentVC_);
    replyView_->setCommentVC(commentVC_);
    contentView_->addSubview(commentVC_->view());
    commentVC_->didMoveToParentViewController(this);
    strip()->reloadData(true);
    updateDefaultContraints();
}

void WNTopicContentViewController::refreshDescView() {
    if (descView_) descView_->removeFromSuperview();
    descView_ = WNTopicDetailDescView::create(topicDetail_, false);
    contentView_->addSubview(descView_);
}

void WNTopicContentViewController::removeViews() {
    if (!contentView_) return;
    contentView_->setScrollEnabled(false);
    replyView_->setHidden(true);
    if (titleView_) titleView_->removeFromSuperview();
    titleView_.reset();
    if (collectionView_) collectionView_->removeFromSuperview();
    collectionView_.reset();
    if (descView_) descView_->removeFromSuperview();
    descView_.reset();
    if (commentVC_) {
        commentVC_->setDelegate({});
        commentVC_->view()->removeFromSuperview();
        commentVC_->removeFromParentViewController();
        commentVC_.reset();
    }
}

void WNTopicContentViewController::removeData() {
    showVideos_.clear();
    topicDetail_.reset();
    currentPlayId_.clear();
    currentVideo_.reset();
    currentPlayName_.clear();
    currentPlayIndex_ = 0;
}

// ---- layout

void WNTopicContentViewController::updateDefaultContraints() {
    if (!isViewLoaded()) return;
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
}

void WNTopicContentViewController::viewDidLayoutSubviews() {
    ui::Rect bounds = view()->bounds();
    double top = titleView_ ? titleView_->height() : 0;
    if (titleView_) titleView_->setFrame({0, 0, bounds.size.width, top});
    double bottom = bounds.size.height;
    if (!replyView_->isHidden()) {
        double bar = ui::hScale(50);
        bottom -= bar;
        replyView_->setFrame({0, bottom, bounds.size.width, bar});
    }
    contentView_->setFrame({0, top, bounds.size.width, std::max(0.0, bottom - top)});
    addConstraintForContentView();
}

void WNTopicContentViewController::addConstraintForContentView() {
    double y = 0;
    if (descView_) {
        descView_->setFrame({0, y, ui::wScale(575), descView_->height()});
        y += descView_->height();
    }
    if (collectionView_) {
        collectionView_->setFrame({0, y, contentView_->bounds().size.width, WNTopicCollectionView::cellHeight()});
        y += WNTopicCollectionView::cellHeight();
    }
    if (commentVC_) {
        double margin = ui::wScale(20);
        commentVC_->view()->setFrame({margin, y, contentView_->bounds().size.width - 2 * margin, commentVC_->height()});
        y += commentVC_->height();
    }
    contentView_->setContentSize({contentView_->bounds().size.width, y});
}

void WNTopicContentViewController::titleVideoDidChanged(double) { updateDefaultContraints(); }

void WNTopicContentViewController::commentViewFinishLoad(double) {
    if (collectionView_ && titleView_ && descView_ && commentVC_) addConstraintForContentView();
}

void WNTopicContentViewController::commentViewCommentCountDidChange(long count) {
    if (titleView_) titleView_->setCommentCount(count);
}

void WNTopicContentViewController::commentBtnDidClick() {
    if (!commentVC_) return;
    replyView_->setHidden(false);
    updateDefaultContraints();
    scrollColumnToComments(0);
}

void WNTopicContentViewController::changeFontBtnDidClick() {
    if (!topicDetail_ || !contentView_) return;
    refreshDescView();
    addConstraintForContentView();
}

void WNTopicContentViewController::shareBtnDidClick() {
    if (auto target = delegate.lock()) target->shareButtonDidClick();
}
