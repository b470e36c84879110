#include "Classes/Topic/WNTopicViewController.h"

#include "Classes/AppState/WNAppState.h"
#include "Classes/Base/UIViewControllerWNUtility.h"
#include "Classes/Helpers/Paste/WNPasteLabel.h"
#include "Classes/Helpers/Player/WNEmbeddedPlayer.h"
#include "Classes/Helpers/WNGlobleVariate.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "Classes/Root/WNTabBarController.h"
#include "Classes/Topic/WNTopicPlayer.h"
#include "Classes/Topic/WNTopicShare.h"
#include "NetworkService/Model/Topic.h"
#include "NetworkService/Model/Video.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

WNTopicViewController::WNTopicViewController() { setTitle("专题"); }

WNTopicViewController::~WNTopicViewController() {
    if (mediaViewController_) {
        mediaViewController_->setDelegate({});
        mediaViewController_->stop();
    }
}

const std::shared_ptr<WNTopicListViewController>& WNTopicViewController::listViewController() {
    if (!listViewController_) {
        listViewController_ = std::make_shared<WNTopicListViewController>();
        listViewController_->delegate = std::shared_ptr<WNTopicListViewControllerDelegate>(shared_from_this(), this);
    }
    return listViewController_;
}

const std::shared_ptr<WNTopicContentViewController>& WNTopicViewController::detailViewController() {
    if (!detailViewController_) {
        detailViewController_ = std::make_shared<WNTopicContentViewController>();
        detailViewController_->delegate =
            std::shared_ptr<WNTopicContentViewControllerDelegate>(shared_from_this(), this);
    }
    return detailViewController_;
}

// ---- life cycle

void WNTopicViewController::viewDidLoad() {
    WNBaseSharedViewController::viewDidLoad();
    UIViewControllerWNUtility::wn_loadStatusView(*this);
    UIViewControllerWNUtility::wn_addChildViewController(*this, listViewController());
    WNViewUtility::wn_addLeftCornerRadius(listViewController()->view());
    WNViewUtility::wn_showLoading(view());
    UIViewControllerWNUtility::wn_addChildViewController(*this, detailViewController());
    playerBackground_ = std::make_shared<ui::View>();
    playerBackground_->setBackgroundColor(ui::Color::whiteColor());
    view()->addSubview(playerBackground_);
    playerPlaceHolder_ = ui::make<ui::ImageView>(ui::Image::named("1150x646"));
    playerPlaceHolder_->setHidden(true);
    playerBackground_->addSubview(playerPlaceHolder_);
    initPlayer();
    view()->setNeedsLayout();
}

void WNTopicViewController::viewWillAppear(bool animated) {
    WNBaseSharedViewController::viewWillAppear(animated);
    if (!isFullScreen) UIViewControllerWNUtility::wn_tabBarHidden(*this, false, true);
    // The tab bar still names the tab left when the user switches in; a
    // return from a page pushed within the tab keeps the list as it is.
    auto* tabs = tabBarController();
    if (tabs && tabs->selectedIndex() != kTopicTabIndex) {
        listViewController()->requestStartForTopicList();
        WNAnalyticsService::appTopicsTab();
    }
}

void WNTopicViewController::viewDidAppear(bool animated) {
    WNBaseSharedViewController::viewDidAppear(animated);
    wn_addNotification();
    if (canRefresh) initPlayer();
    if (continuePlay && request_ && mediaViewController_) {
        mediaViewController_->startToPlay(request_, currentPlaybackTime_);
        continuePlay = false;
    }
    canRefresh = true;
}

void WNTopicViewController::viewDidDisappear(bool animated) {
    WNBaseSharedViewController::viewDidDisappear(animated);
    wn_removeNotification();
    if (canRefresh) removePlayer();
}

void WNTopicViewController::viewDidLayoutSubviews() {
    ui::Rect page = view()->bounds();
    auto list = listViewController()->view();
    auto pane = detailViewController()->view();
    if (isFullScreen) {
        playerBackground_->setFrame(page);
    } else {
        double left = ui::wScale(90);
        double top = 20;
        double listWidth = ui::wScale(kListWidth);
        double playerHeight = ui::hScale(kPlayerHeight);
        list->setFrame({left, top, listWidth, page.size.height - top});
        double right = left + listWidth;
        playerBackground_->setFrame({right, top, page.size.width - right, playerHeight});
        pane->setFrame({right, top + playerHeight, page.size.width - right, page.size.height - top - playerHeight});
    }
    ui::Rect area{0, 0, playerBackground_->frame().size.width, playerBackground_->frame().size.height};
    playerPlaceHolder_->setFrame(area);
    if (mediaViewController_) mediaViewController_->view()->setFrame(area);
}

void WNTopicViewController::networkChanged(long status) {
    if (WNGlobleVariate::sharedInstance().previousNetStatus() == 0 && status != 0)
        listViewController()->requestStartForTopicList();
}

// ---- the player

void WNTopicViewController::initPlayer() {
    if (mediaViewController_ || !playerBackground_) return;
    mediaViewController_ =
        WNTopicPlayer::make(std::shared_ptr<QMMediaViewControllerDelegate>(shared_from_this(), this));
    addChildViewController(mediaViewController_);
    auto playerView = mediaViewController_->view();
    playerView->setHidden(true);
    playerBackground_->addSubview(playerView);
    mediaViewController_->didMoveToParentViewController(this);
    view()->setNeedsLayout();
}

void WNTopicViewController::removePlayer() {
    if (!mediaViewController_) return;
    WNEmbeddedPlayer::stopAndRemove(*mediaViewController_);
    mediaViewController_.reset();
}

void WNTopicViewController::mediaPlayerViewControllerAddtionView() {
    if (!isAppear) return;
    canRefresh = false;
    detailViewController()->canRefresh = true;
    if (mediaViewController_) {
        currentPlaybackTime_ = mediaViewController_->currentPlaybackTime();
        mediaViewController_->stop();
    }
    continuePlay = true;
}

// ---- the list's choice

void WNTopicViewController::cancleWaitingBaseView() { WNViewUtility::wn_hideLoading(view()); }

void WNTopicViewController::goToTopicDetailView(const std::shared_ptr<Topic>& topic, const ui::IndexPath& indexPath,
                                                const std::shared_ptr<Video>& video) {
    loadViewIfNeeded();
    if (video && topic && currentTopic_ && currentTopic_->programId() == topic->programId()) {
        detailViewController()->setTopic(nullptr, video);
        currentTopic_ = topic;
        return;
    }
    playerPlaceHolder_->setHidden(!topic);
    if (mediaViewController_) {
        mediaViewController_->view()->setHidden(!topic);
        mediaViewController_->stop();
    }
    canRefresh = true;
    detailViewController()->canRefresh = true;
    detailViewController()->indexPath = indexPath;
    detailViewController()->setTopic(topic, video);
    currentTopic_ = topic;
}

// ---- the pane's requests

void WNTopicViewController::mediaPlayerSetPlayRequest(
    const std::vector<std::shared_ptr<QMMediaPlayRequest>>& requests) {
    if (mediaViewController_) WNTopicPlayer::setPlayList(*mediaViewController_, requests);
}

void WNTopicViewController::mediaPlayerStartToPlayWithRequest(const std::shared_ptr<QMMediaPlayRequest>& request) {
    if (!request || !mediaViewController_ || mediaViewController_->view()->isHidden()) return;
    request_ = request;
    mediaViewController_->startToPlay(request);
    WNAnalyticsService::appWatchVideo(request->identifier);
}

// ---- the player's callbacks

std::string WNTopicViewController::currentVideoId() const {
    auto video = detailViewController_ ? detailViewController_->currentVideo() : nullptr;
    return video ? video->videoIdText() : std::string();
}

void WNTopicViewController::mediaPlayerViewControllerVideoDidPlayToEnd(QMMediaPlayerViewController&,
                                                                       const std::shared_ptr<QMMediaPlayerItem>&) {
    detailViewController()->toRunLoopPlay();
}

void WNTopicViewController::mediaPlayerViewControllerDidBecomeErrorStare(QMMediaPlayerViewController&) {
    detailViewController()->toRunLoopPlay();
}

void WNTopicViewController::mediaPlayerViewControllerDidChangePlayerItem(
    QMMediaPlayerViewController&, const std::shared_ptr<QMMediaPlayRequest>& request) {
    detailViewController()->playerdidChangePlayerItem(request);
}

void WNTopicViewController::mediaPlayerViewControllerUserDidClickOnPlayOrPauseButton(QMMediaPlayerViewController&,
                                                                                     bool) {
    WNAnalyticsService::appPlayPauseClick(currentVideoId());
}

void WNTopicViewController::mediaPlayerViewControllerDidChangeAirPlayState(QMMediaPlayerViewController&, long state) {
    if (auto application = WNAppState::shared()) application->setAirPlayState(state == 0);
}

void WNTopicViewController::mediaPlayerViewControllerDidSelectFullScreenMode(QMMediaPlayerViewController& player,
                                                                             bool fullScreen) {
    foundation::NotificationCenter::defaultCenter().post(kUINotificationForHideCopy, nullptr);
    isFullScreen = fullScreen;
    UIViewControllerWNUtility::wn_tabBarHidden(*this, fullScreen, false);
    if (fullScreen) view()->bringSubviewToFront(playerBackground_.get());
    auto* tabs = dynamic_cast<WNTabBarController*>(tabBarController());
    if (tabs) tabs->setIsAnimate(true);
    auto page = view();
    page->setNeedsLayout();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    std::weak_ptr<QMMediaPlayerViewController> weakPlayer =
        std::static_pointer_cast<QMMediaPlayerViewController>(player.shared_from_this());
    ui::View::animate(
        kAnimationDuration, [page] { page->layoutIfNeeded(); },
        [weak, weakPlayer, fullScreen](bool) {
            auto self = std::dynamic_pointer_cast<WNTopicViewController>(weak.lock());
            if (!self) return;
            if (auto* tabs = dynamic_cast<WNTabBarController*>(self->tabBarController())) tabs->setIsAnimate(false);
            if (auto player = weakPlayer.lock()) player->transitionToFullScreenModel(fullScreen);
            if (!fullScreen) self->setNeedsStatusBarAppearanceUpdate();
        });
    WNAnalyticsService::appPlayFullScreenClick(currentVideoId(), {});
    WNAnalyticsService::appPlayFullScreen(currentVideoId(), {});
}

// ---- sharing

void WNTopicViewController::shareButtonDidClick() { addShareViewIsFullScreen(false, mediaViewController_); }

void WNTopicViewController::mediaPlayerViewControllerDidClickOnShareButton(QMMediaPlayerViewController&,
                                                                           const std::shared_ptr<QMMediaPlayerItem>&) {
    addShareViewIsFullScreen(isFullScreen, mediaViewController_);
}

void WNTopicViewController::addShareViewIsFullScreen(
    bool fullScreen, const std::shared_ptr<QMMediaPlayerViewController>& mediaViewController) {
    WNBaseSharedViewController::addShareViewIsFullScreen(fullScreen, mediaViewController);
    auto topic = detailViewController()->topic();
    WNTopicShare::configure(*shareViewCtrl(), fullScreen, detailViewController()->currentVideo().get(), topic.get(),
                            topic ? topic->name() : std::string());
}
