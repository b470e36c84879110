// The match page's play road: from the refreshed match to a play request,
// the player page it owns, the first-play overlay, saving and resuming the
// position, and the player's callbacks.
#include "Classes/AppState/WNAppState.h"
#include "Classes/Chat/WNChatViewController.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewController.h"
#include "Classes/Helpers/Paste/WNPasteLabel.h"
#include "Classes/Live/WNLiveDViewControllerDelegate.h"
#include "Classes/Live/WNLiveUpDownViewController.h"
#include "Classes/Live/WNMatchDetailViewController.h"
#include "Classes/Live/WNMatchPlaySource.h"
#include "Classes/Share/WNShareViewController.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"

namespace {

// Seconds the page takes to enter or leave full screen on its own.
constexpr double kFullScreenDuration = 0.35;

std::string currentUserId() {
    const auto& user = UserManager::sharedInstance().userInfo();
    return user ? user->userId().value_or("") : "";
}

std::string programIdText(const Match* match) {
    return match && match->hasProgramId() ? std::to_string(match->programId()) : std::string();
}

}  // namespace

void WNMatchDetailViewController::initMediaPlayer() {
    if (mediaViewController_) return;
    mediaViewController_ = std::make_shared<QMMediaPlayerViewController>();
    mediaViewController_->setAppearenceStyle(QMMediaPlayerViewController::kAppearenceStyleHD);
    auto display = mediaViewController_->view();
    disPlayView_ = display;
    mediaViewController_->setDelegate(std::shared_ptr<QMMediaViewControllerDelegate>(shared_from_this(), this));
    display->setHidden(true);
    addChildViewController(mediaViewController_);
    playerBackground()->addSubview(display);
    mediaViewController_->didMoveToParentViewController(this);
    updateChatRoomSwitchState();
    // The first player of the process waits behind a cover until the user taps it.
    auto application = WNAppState::shared();
    if (application && !application->isAutoPlay()) {
        application->setIsAutoPlay(true);
        displayButton_ = WNAutoPlayButtonView::buttonWithDelegate(
            std::shared_ptr<WNAutoPlayButtonViewDelegate>(shared_from_this(), this));
        displayButton_->setHidden(true);
        playerBackground()->addSubview(displayButton_);
    }
    layoutNow();
}

void WNMatchDetailViewController::updatePlayInfo() {
    if (currentPlayerId || !match_) return;
    auto source = WNMatchPlaySource::forMatch(*match_);
    if (!source) {
        if (mediaViewController_) mediaViewController_->stop();
        return;
    }
    currentPlayerId = source->playerId;
    currentMediaType = source->mediaType;
    request_ = source->playRequest(*match_, currentUserId());
    autoPlayIfNeeded();
}

void WNMatchDetailViewController::autoPlayIfNeeded() {
    if (displayButton_ || !request_ || !mediaViewController_) return;
    mediaViewController_->startToPlay(request_);
    WNAnalyticsService::appWatchVideo(request_->identifier);
}

void WNMatchDetailViewController::continueToPlay() {
    if (!request_ || displayButton_ || !mediaViewController_) return;
    if (auto display = disPlayView_.lock()) display->setHidden(false);
    mediaViewController_->startToPlay(request_, currentPlaybackTime_);
    WNAnalyticsService::appWatchVideo(request_->identifier);
}

void WNMatchDetailViewController::stopPlayer() {
    if (!mediaViewController_) return;
    // A player stopped before (when a page was pushed over this one) keeps
    // the position it stopped at.
    if (mediaViewController_->mediaPlayer()) currentPlaybackTime_ = mediaViewController_->currentPlaybackTime();
    mediaViewController_->stop();
}

void WNMatchDetailViewController::removePlayer() {
    if (!mediaViewController_) return;
    mediaViewController_->invalidate();
    mediaViewController_->view()->removeFromSuperview();
    mediaViewController_->removeFromParentViewController();
    mediaViewController_->setDelegate({});
    mediaViewController_.reset();
}

void WNMatchDetailViewController::removeDisplayButton() {
    if (!displayButton_) return;
    displayButton_->removeFromSuperview();
    displayButton_.reset();
}

void WNMatchDetailViewController::autoplayButtonDidClick(WNAutoPlayButtonView&) {
    removeDisplayButton();
    autoPlayIfNeeded();
}

void WNMatchDetailViewController::mediaPlayerViewControllerAddtionView() {
    if (!isAppear) return;
    isPushed = true;
    canRefresh = false;
    stopPlayer();
    continuePlay = true;
}

// ---- the "详情" tab

void WNMatchDetailViewController::actionViewStartToPlayWithRequest(const std::shared_ptr<QMMediaPlayRequest>& request) {
    if (!request) return;
    currentPlayerId = request->identifier;
    request_ = request;
    removeDisplayButton();
    if (isAppeared_ && match_) autoPlayIfNeeded();
}

void WNMatchDetailViewController::actionViewMatchStateDidChange(const std::shared_ptr<Match>& match, unsigned state) {
    if (!match || match != match_) return;
    upDownViewController()->setMatch(match);
    if (state == kStateEnded) currentPlayerId.reset();
    if (state == kStateUnchanged) return;
    match_ = match;
    requestHistory();
    if (state == kStateEnded) {
        if (mediaViewController_) mediaViewController_->stop();
        if (isFullScreen) return;
    }
    resetLayoutStyle();
}

// ---- the player's callbacks

void WNMatchDetailViewController::mediaPlayerViewControllerDidSelectFullScreenMode(QMMediaPlayerViewController& player,
                                                                                   bool fullScreen) {
    isFullScreen = fullScreen;
    if (fullScreen) {
        restoreButton()->setAlpha(0);
        if (layoutStyle_ != WNMatchLayoutStyleKeyboard) originalStyle_ = layoutStyle_;
        layoutStyle_ = WNMatchLayoutStyleFullScreen;
    } else {
        if (!isSeparatePage && arrowImageView()->alpha() != 0) restoreButton()->setAlpha(1);
        layoutStyle_ = originalStyle_;
        originalStyle_ = WNMatchLayoutStyleNormal;
    }
    chatViewController()->hideKeyboard();
    layoutNow();
    magicController()->view()->layoutIfNeeded();
    foundation::NotificationCenter::defaultCenter().post(kUINotificationForHideCopy);
    auto host = delegate.lock();
    if (host && host->respondsToDidSwitchPlayerMode()) {
        host->liveDetailDidSwitchPlayerMode(*this, fullScreen);
        return;
    }
    std::weak_ptr<ui::ViewController> weakPlayer = player.weak_from_this();
    auto* navigation = navigationController();
    ui::View::animate(
        kFullScreenDuration,
        [this, navigation, fullScreen] {
            view()->layoutIfNeeded();
            magicController()->view()->layoutIfNeeded();
            if (navigation) navigation->setNavigationBarHidden(fullScreen, true);
        },
        [weakPlayer, fullScreen](bool) {
            if (auto page = std::dynamic_pointer_cast<QMMediaPlayerViewController>(weakPlayer.lock()))
                page->transitionToFullScreenModel(fullScreen);
        });
}

void WNMatchDetailViewController::mediaPlayerViewControllerDidClickOnShareButton(
    QMMediaPlayerViewController&, const std::shared_ptr<QMMediaPlayerItem>&) {
    WNAnalyticsService::appShareMatch();
    addShareViewIsFullScreen(isFullScreen, mediaViewController_);
}

void WNMatchDetailViewController::addShareViewIsFullScreen(
    bool fullScreen, const std::shared_ptr<QMMediaPlayerViewController>& mediaViewController) {
    WNBaseSharedViewController::addShareViewIsFullScreen(fullScreen, mediaViewController);
    auto& panel = *shareViewCtrl();
    if (fullScreen) {
        panel.setShareInfoType(currentMediaType == QMMediaStreamTypeLive ? 1 : 2);
        panel.setShareContentId(currentPlayerId.value_or(""));
    } else {
        std::string name = match_ ? match_->stringValue("showName") : std::string();
        if (name.empty() && match_) name = match_->cName();
        panel.setParentViewTitle("比赛详情：" + name);
        panel.setShareInfoType(0);
        panel.setShareContentId(programIdText(match_.get()));
    }
    WNAnalyticsService::appPrepareShareMatch(programIdText(match_.get()));
}

void WNMatchDetailViewController::mediaPlayerViewControllerUserDidClickOnPlayOrPauseButton(QMMediaPlayerViewController&,
                                                                                           bool) {
    WNAnalyticsService::appPlayPauseClick(request_ ? request_->identifier : std::string());
}

void WNMatchDetailViewController::mediaPlayerViewControllerDidChangeAirPlayState(QMMediaPlayerViewController&,
                                                                                 long state) {
    if (auto application = WNAppState::shared()) application->setAirPlayState(state == 0);
}

bool WNMatchDetailViewController::mediaPlayerViewControllerDidUserLogin(QMMediaPlayerViewController&, unsigned,
                                                                        const std::function<void()>&) {
    const auto& user = UserManager::sharedInstance().userInfo();
    if (user && user->loginState()) return true;
    // The login sheet comes with the account pages; until then the player
    // is told that nobody is signed in.
    WNAnalyticsService::appPrepareSignIn();
    return false;
}
