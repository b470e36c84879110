#pragma once
#include <memory>

#include "Classes/Base/WNViewController.h"
#include "Classes/Share/WNShareViewControllerDelegate.h"

class QMMediaPlayerViewController;
class WNShareViewController;

// Base of the pages that share their content while they may be playing a
// video: owns the share panel, presents it over the page, pauses the page's
// player while the panel is up and resumes it when sharing ends.
class WNBaseSharedViewController : public WNViewController, public WNShareViewControllerDelegate {
public:
    static constexpr const char* kShareTitle = "分享到";

    WNBaseSharedViewController();
    ~WNBaseSharedViewController() override;

    // Made on first use and kept for the page's life.
    const std::shared_ptr<WNShareViewController>& shareViewCtrl();
    void setShareViewCtrl(std::shared_ptr<WNShareViewController> panel) { shareViewCtrl_ = std::move(panel); }
    // Pauses the player (unless it has played to its end) and presents the
    // panel. Subclasses call this first, then give the panel what to share.
    virtual void addShareViewIsFullScreen(bool fullScreen,
                                          const std::shared_ptr<QMMediaPlayerViewController>& mediaViewController);
    void sharePlatformComplete() override;

    bool isFullScreen = false;
    // The player handed to the last share call; a released player is not resumed.
    std::weak_ptr<QMMediaPlayerViewController> shareMediaVC;

private:
    std::shared_ptr<WNShareViewController> shareViewCtrl_;
};
