#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Classes/Helpers/PXMagicView/PXMagicViewDataSource.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewDelegate.h"
#include "Classes/Helpers/WNNotificationSubscriber.h"
#include "Classes/Live/WNMatchViewController.h"
#include "Classes/Mine/WNSubscribeViewController.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "platform/ui/ViewController.h"

namespace ui {
class AlertController;
}
class MenuItem;
class PXMagicViewController;
class WNConfigAPI;
class WNMenuItemAPI;
class WNSubscribeButton;

// The live tab: one page per followed competition (the favourite menu
// entries, in their stored order) in a paging container whose titles end in
// the "add" button of the followed-competitions panel. It renumbers the
// favourites once, fetches them from the service until it has them, opens
// the panel by itself the first time, asks the remote configuration whether
// a newer version should be installed, and gives the whole screen to a
// match page in full screen. Main thread only.
class WNLiveViewController : public ui::ViewController,
                             public PXMagicViewDataSource,
                             public PXMagicViewDelegate,
                             public WNSubscribeViewControllerDelegate,
                             public WNMatchViewControllerDelegate,
                             public RequestCallBackDelegate,
                             public WNNotificationSubscriber {
public:
    // Standard user-defaults keys (booleans).
    static constexpr const char* kHasReorderedMenu = "kHasReorderedMenu";
    static constexpr const char* kRecommendUpdateSwitch = "recommend.update.switch";
    static constexpr const char* kItemIdentifier = "itemIdentifier";
    static constexpr const char* kPageIdentifier = "pageIdentifier";
    // Update kinds of the remote configuration.
    static constexpr long kForcedUpdate = 1;
    static constexpr long kOptionalUpdate = 2;

    WNLiveViewController();
    ~WNLiveViewController() override;

    const std::shared_ptr<PXMagicViewController>& magicController();
    const std::shared_ptr<WNSubscribeButton>& subscribeButton();
    const std::vector<std::shared_ptr<MenuItem>>& headerList() const { return headerList_; }
    // A list with entries also takes the loading indicator away.
    void setHeaderList(std::vector<std::shared_ptr<MenuItem>> list);
    const std::shared_ptr<WNMenuItemAPI>& favoriteAPI();
    const std::shared_ptr<WNConfigAPI>& configAPI();
    bool isFullScreen() const { return isFullScreen_; }
    // The update alert on screen (none when closed).
    std::shared_ptr<ui::AlertController> updateAlert() const { return updateAlert_.lock(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void updateViewConstraints();

    void loadLocalMenuItems();
    void reviseOrderIfNeeded();
    void requestMenuIfNeeded();
    void displaySubscribeIfNeeded();
    void updateVersionIfNeeded();
    void subscribeAction();

    // ---- paging container
    std::vector<std::string> categoryNamesForMagicView(PXMagicView& magicView) override;
    std::shared_ptr<ui::Button> magicViewCategoryItemForIndex(PXMagicView& magicView, size_t index) override;
    std::shared_ptr<ui::ViewController> magicViewViewControllerForIndex(PXMagicView& magicView, size_t index) override;
    void magicViewViewControllerDidAppeare(PXMagicView& magicView, ui::ViewController& page, size_t index) override;
    void magicViewViewControllerDidDisappeare(PXMagicView& magicView, ui::ViewController& page, size_t index) override;

    void subscribePageWillDismiss(WNSubscribeViewController& panel,
                                  const std::shared_ptr<MenuItem>& selectedItem) override;
    void liveMatchViewControllerDidSelectFullScreenMode(bool fullScreen) override;
    void requestCallbackSuccess(WNRequest& request) override;
    void requestCallbackFailure(WNRequest& request) override;
    void networkChanged(long status) override;

private:
    void updateConstraintsForDefault();
    void updateConstraintsForFullScreen();
    void checkUpdate(WNRequest& request);
    void showUpdateAlert(const std::string& title, const std::string& address, bool forced);
    void openUpdateAddress(const std::string& address);
    std::shared_ptr<WNMatchViewController> currentPage();

    std::shared_ptr<PXMagicViewController> magicController_;
    std::shared_ptr<WNSubscribeButton> subscribeButton_;
    std::vector<std::shared_ptr<MenuItem>> headerList_;
    std::shared_ptr<WNMenuItemAPI> favoriteAPI_;
    std::shared_ptr<WNConfigAPI> configAPI_;
    std::weak_ptr<ui::AlertController> updateAlert_;
    bool isFullScreen_ = false;
};
