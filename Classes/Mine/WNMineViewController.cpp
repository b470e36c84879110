#include "Classes/Mine/WNMineViewController.h"

#include <algorithm>

#include "Classes/Base/UIViewControllerWNUtility.h"
#include "Classes/Helpers/Views/WNDesignUnits.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "Classes/Mine/WNMineInfoViewController.h"
#include "Classes/Mine/WNMineOrderButtonView.h"
#include "Classes/Mine/WNMineOrdersViewController.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"

namespace {
double mineHeight() { return ui::Screen::main().bounds().size.height - 20; }
}  // namespace

const std::shared_ptr<WNMineOrdersViewController>& WNMineViewController::orderController() {
    if (!orderController_) {
        orderController_ = std::make_shared<WNMineOrdersViewController>();
        orderController_->view()->setFrame(
            {designunits::W(210) + designunits::W(90), 20, designunits::W(724), mineHeight()});
        orderController_->view()->setClipsToBounds(true);
    }
    return orderController_;
}

const std::shared_ptr<WNMineInfoViewController>& WNMineViewController::infoController() {
    if (!infoController_) {
        infoController_ = std::make_shared<WNMineInfoViewController>();
        infoController_->view()->setFrame({designunits::W(90), 20, designunits::W(210), mineHeight()});
        infoController_->orderButton->delegate = orderController();
    }
    return infoController_;
}

void WNMineViewController::viewDidLoad() {
    WNBaseViewController::viewDidLoad();
    UIViewControllerWNUtility::wn_loadStatusView(*this);
    addChildViewController(infoController());
    view()->addSubview(infoController()->view());
    infoController()->didMoveToParentViewController(this);
    WNViewUtility::wn_addLeftCornerRadius(infoController()->view());
    addChildViewController(orderController());
    view()->addSubview(orderController()->view());
    orderController()->didMoveToParentViewController(this);
}

// The panes' places are on the screen: the tab bar's column, then the
// header, then the right pane. A page placed right of the tab bar by its
// container starts its panes that much further left.
void WNMineViewController::viewDidLayoutSubviews() {
    WNBaseViewController::viewDidLayoutSubviews();
    double shift = designunits::W(1024) - view()->bounds().size.width;
    double left = std::max(designunits::W(90) - shift, 0.0);
    infoController()->view()->setFrame({left, 20, designunits::W(210), mineHeight()});
    orderController()->view()->setFrame({left + designunits::W(210), 20, designunits::W(724), mineHeight()});
}

void WNMineViewController::viewWillAppear(bool animated) {
    WNBaseViewController::viewWillAppear(animated);
    UIViewControllerWNUtility::wn_tabBarHidden(*this, false, true);
    auto* tabs = tabBarController();
    if (tabs && tabs->selectedIndex() == kMineTabIndex) return;
    tabBarTabToUpdateData();
    WNAnalyticsService::appMeTab();
}

void WNMineViewController::tabBarTabToUpdateData() {
    infoController()->refreshOrderCount();
    infoController()->orderButton->buttonClickWithType(0);
    orderController()->loadTableWithType(0);
}
