#include "Classes/News/WNNewsItemViewController.h"

#include "Classes/AppState/WNAppState.h"
#include "Classes/Helpers/PXMagicView/ViewControllerMagic.h"
#include "Classes/Helpers/Paste/WNPasteLabel.h"
#include "Classes/Helpers/Player/WNEmbeddedPlayer.h"
#include "Classes/News/WNNewsContentController.h"
#include "Classes/News/WNNewsShare.h"
#include "Classes/Root/WNTabBarController.h"
#include "Classes/Share/WNShareViewController.h"
#include "NetworkService/Model/News.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

namespace {

constexpr const char* kPlayerPlaceholder = "1150x646";

}  // namespace

WNNewsItemViewController::WNNewsItemViewController() = default;

WNNewsItemViewController::~WNNewsItemViewController() {
    if (mediaViewController_) mediaViewController_->setDelegate({});
}

const std::shared_ptr<WNNewsListViewController>& WNNewsItemViewController::listController() {
    if (!listController_) {
        listController_ = std::make_shared<WNNewsListViewController>();
        listController_->delegate = std::shared_ptr<WNNewsListViewControllerDelegate>(shared_from_this(), this);
        addChildViewController(listController_);
        listController_->didMoveToParentViewController(this);
    }
    return listController_;
}

const std::shared_ptr<ui::ImageView>& WNNewsItemViewController::playerBackground() {
    if (!playerBackground_) {
        playerBackground_ = ui::make<ui::ImageView>(ui::Image::named(kPlayerPlaceholder));
        playerBackground_->setUserInteractionEnabled(true);
    }
    return playerBackground_;
}

// ---- life cycle

void WNNewsItemViewController::viewDidLoad() {
    WNBaseSharedViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::whiteColor());
    view()->addSubview(listController()->view());
    detailController_ = std::make_shared<WNNewsContentController>();
    detailController_->delegate = std::shared_ptr<WNNewsDetailViewDelegate>(shared_from_this(), this);
    addChildViewController(detailController_);
    view()->addSubview(detailController_->view());
    detailController_->didMoveToParentViewController(this);
    view()->addSubview(playerBackground());
    addPlayer();
    updateViewConstraints();
}

void WNNewsItemViewController::viewDidAppear(bool animated) {
    WNBaseSharedViewController::viewDidAppear(animated);
    wn_addNotification();
    if (canRefresh) {
        addPlayer();
        continueToPlay();
    } else if (continuePlay) {
        continueToPlay();
        continuePlay = false;
    }
    canRefresh = true;
}

void WNNewsItemViewController::viewWillDisappear(bool animated) {
    WNBaseSharedViewController::viewWillDisappear(animated);
    if (canRefresh && mediaViewController_) mediaViewController_->pause();
}

void WNNewsItemViewController::viewDidDisappear(bool animated) {
    WNBaseSharedViewController::viewDidDisappear(animated);
    wn_removeNotification();
    if (canRefresh) {
        stopPlayer();
        removePlayer();
    }
}

// ---- the tab's orders

void WNNewsItemViewController::transformItemControllerData(size_t) {
    request_.reset();
    listController()->requestType = requestType;
    listController()->newsId = newsId;
    listController()->requestStartForNewsList();
}

void WNNewsItemViewController::newsItemRefreshData(const std::vector<std::shared_ptr<News>>* rows) {
    listController()->newsListRefreshData(rows ? *rows : std::vector<std::shared_ptr<News>>{});
}

// ---- the player

void WNNewsItemViewController::addPlayer() {
    if (mediaViewController_) return;
    mediaViewController_ = std::make_shared<QMMediaPlayerViewController>(
        QMMediaPlayerViewController::kAppearenceStyleHD,
        std::shared_ptr<QMMediaViewControllerDelegate>(shared_from_this(), this));
    mediaViewController_->setNeedsNavBarInPortraitForiPad(false);
    addChildViewController(mediaViewController_);
    auto playerView = mediaViewController_->view();
    playerBackground()->addSubview(playerView);
    playerView->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(playerBackground_); });
    mediaViewController_->didMoveToParentViewController(this);
    playerView->setHidden(true);
}

void WNNewsItemViewController::removePlayer() {
    if (!mediaViewController_) return;
    WNEmbeddedPlayer::stopAndRemove(*mediaViewController_);
    mediaViewController_.reset();
}

void WNNewsItemViewController::stopPlayer() {
    if (!mediaViewController_) return;
    currentPlaybackTime_ = mediaViewController_->currentPlaybackTime();
    mediaViewController_->stop();
}

void WNNewsItemViewController::continueToPlay() {
    if (!request_ || !mediaViewController_) return;
    mediaViewController_->view()->setHidden(false);
    mediaViewController_->startToPlay(request_, currentPlaybackTime_);
    WNAnalyticsService::appWatchVideo(request_->identifier);
}

void WNNewsItemViewController::mediaPlayerViewControllerAddtionView() {
    if (!isAppear) return;
    canRefresh = false;
    if (detailController_) detailController_->canRefresh = false;
    stopPlayer();
    continuePlay = true;
}

// ---- the chosen article

void WNNewsItemViewController::goToNewsDetailView(const std::shared_ptr<News>& news, const ui::IndexPath& indexPath) {
    // The list may choose before the tab has shown the page: the pane comes with the view.
    loadViewIfNeeded();
    canRefresh = true;
    detailController_->canRefresh = true;
    detailController_->indexPath = indexPath;
    detailController_->setNews(news);
    refreshPlayerView(news);
}

void WNNewsItemViewController::refreshPlayerView(const std::shared_ptr<News>& news) {
    stopPlayer();
    request_.reset();
    bool video = news && news->newsType() == News::kVideoArticle;
    if (mediaViewController_) mediaViewController_->view()->setHidden(!video);
    layoutStyle_ = video ? kVideo : kText;
    updateViewConstraints();
}

void WNNewsItemViewController::mediaPlayerStartToPlayWithRequest(const std::shared_ptr<QMMediaPlayRequest>& request) {
    request_ = request;
    addPlayer();
    mediaViewController_->view()->setHidden(false);
    mediaViewController_->startToPlay(request);
    WNAnalyticsService::appWatchVideo(request->identifier);
}

// ---- layouts

void WNNewsItemViewController::updateViewConstraints() {
    if (!isViewLoaded()) return;
    auto page = view();
    auto list = listController()->view();
    auto strip = playerBackground();
    auto pane = detailController_->view();
    double listWidth = ui::wScale(kListWidth);
    double stripHeight = ui::hScale(kPlayerHeight);
    switch (layoutStyle_) {
        case kText:
        case kVideo: {
            double height = layoutStyle_ == kVideo ? stripHeight : 0;
            list->remakeConstraints([&](ui::ConstraintMaker& make) {
                make.top().left().bottom().equalTo(page);
                make.width().equalTo(listWidth);
            });
            strip->remakeConstraints([&](ui::ConstraintMaker& make) {
                make.top().right().equalTo(page);
                make.left().equalTo(ui::trailingOf(list));
                make.height().equalTo(height);
            });
            pane->remakeConstraints([&](ui::ConstraintMaker& make) {
                make.top().equalTo(page).offset(height);
                make.left().equalTo(ui::trailingOf(list));
                make.bottom().right().equalTo(page);
            });
            break;
        }
        case kPlayerFullScreen:
            strip->remakeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(page); });
            page->bringSubviewToFront(strip.get());
            break;
        case kContentFullScreen:
            pane->remakeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(page); });
            page->bringSubviewToFront(pane.get());
            break;
    }
    page->setNeedsLayout();
}

void WNNewsItemViewController::switchLayout(unsigned style, bool fullScreen, std::function<void()> done) {
    layoutStyle_ = style;
    if (auto target = delegate.lock()) target->newsItemViewControllerDidSelectFullScreenMode(fullScreen);
    updateViewConstraints();
    auto* container = ViewControllerMagic::magicController(*this);
    std::shared_ptr<ui::View> containerView = container ? container->view() : nullptr;
    if (containerView) containerView->setNeedsLayout();
    auto* tabs = dynamic_cast<WNTabBarController*>(tabBarController());
    if (tabs) tabs->setIsAnimate(true);
    auto page = view();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    ui::View::animate(
        kAnimationDuration,
        [containerView, page] {
            if (containerView) containerView->layoutIfNeeded();
            page->layoutIfNeeded();
        },
        [weak, done = std::move(done), fullScreen](bool) {
            auto self = std::dynamic_pointer_cast<WNNewsItemViewController>(weak.lock());
            if (!self) return;
            if (auto* tabs = dynamic_cast<WNTabBarController*>(self->tabBarController())) tabs->setIsAnimate(false);
            if (!fullScreen) self->setNeedsStatusBarAppearanceUpdate();
            if (done) done();
        });
}

void WNNewsItemViewController::mediaPlayerViewControllerDidSelectFullScreenMode(QMMediaPlayerViewController& player,
                                                                                bool fullScreen) {
    isFullScreen = fullScreen;
    foundation::NotificationCenter::defaultCenter().post(kUINotificationForHideCopy, nullptr);
    std::weak_ptr<QMMediaPlayerViewController> weakPlayer =
        std::static_pointer_cast<QMMediaPlayerViewController>(player.shared_from_this());
    switchLayout(fullScreen ? kPlayerFullScreen : kVideo, fullScreen, [weakPlayer, fullScreen] {
        if (auto player = weakPlayer.lock()) player->transitionToFullScreenModel(fullScreen);
    });
    WNAnalyticsService::appPlayFullScreenClick(newsDetailVid(), {});
    WNAnalyticsService::appPlayFullScreen(newsDetailVid(), {});
}

void WNNewsItemViewController::newsDetailViewDidSelectFullScreenMode(bool fullScreen,
                                                                     std::function<void(bool)> completion) {
    switchLayout(fullScreen ? kContentFullScreen : kText, fullScreen, [completion = std::move(completion)] {
        if (completion) completion(true);
    });
}

// ---- sharing and the player's buttons

std::string WNNewsItemViewController::newsDetailVid() const {
    auto detail = detailController_ ? detailController_->newsDetail() : nullptr;
    return detail ? detail->vid() : std::string();
}

void WNNewsItemViewController::addShareViewIsFullScreen(
    bool fullScreen, const std::shared_ptr<QMMediaPlayerViewController>& mediaViewController) {
    WNBaseSharedViewController::addShareViewIsFullScreen(fullScreen, mediaViewController);
    const News* news = detailController_ ? detailController_->news().get() : nullptr;
    WNNewsShare::configure(*shareViewCtrl(), WNNewsShare::targetOf(news), news);
}

void WNNewsItemViewController::shareButtonClick() {
    auto news = detailController_->news();
    bool richArticle = news && news->newsType() == News::kRichArticle;
    addShareViewIsFullScreen(false, richArticle ? detailController_->mediaViewController() : mediaViewController_);
}

void WNNewsItemViewController::mediaPlayerViewControllerDidClickOnShareButton(
    QMMediaPlayerViewController&, const std::shared_ptr<QMMediaPlayerItem>&) {
    addShareViewIsFullScreen(isFullScreen, mediaViewController_);
}

void WNNewsItemViewController::mediaPlayerViewControllerUserDidClickOnPlayOrPauseButton(QMMediaPlayerViewController&,
                                                                                        bool) {
    WNAnalyticsService::appPlayPauseClick(newsDetailVid());
}

void WNNewsItemViewController::mediaPlayerViewControllerDidChangeAirPlayState(QMMediaPlayerViewController&,
                                                                              long state) {
    if (auto application = WNAppState::shared()) application->setAirPlayState(state == 0);
}
