#include "Classes/Share/WNBaseSharedViewController.h"

#include "Classes/Share/WNShareViewController.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"

WNBaseSharedViewController::WNBaseSharedViewController() = default;

WNBaseSharedViewController::~WNBaseSharedViewController() = default;

const std::shared_ptr<WNShareViewController>& WNBaseSharedViewController::shareViewCtrl() {
    if (!shareViewCtrl_) {
        shareViewCtrl_ = std::make_shared<WNShareViewController>();
        shareViewCtrl_->setTitle(kShareTitle);
        auto self = std::dynamic_pointer_cast<WNBaseSharedViewController>(shared_from_this());
        shareViewCtrl_->setDelegate(std::static_pointer_cast<WNShareViewControllerDelegate>(self));
    }
    return shareViewCtrl_;
}

void WNBaseSharedViewController::addShareViewIsFullScreen(
    bool fullScreen, const std::shared_ptr<QMMediaPlayerViewController>& mediaViewController) {
    shareMediaVC = mediaViewController;
    isFullScreen = fullScreen;
    if (mediaViewController &&
        mediaViewController->currentMediaPlayerState() != QMMediaPlayerViewController::kStateEnded)
        mediaViewController->pauseByAdditionView();
    presentViewController(shareViewCtrl(), true);
}

void WNBaseSharedViewController::sharePlatformComplete() {
    auto player = shareMediaVC.lock();
    if (player && player->currentMediaPlayerState() != QMMediaPlayerViewController::kStateEnded)
        player->playByAdditionView();
}
