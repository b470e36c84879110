#include "Classes/Data/WNDataViewController.h"

#include "Classes/Base/UIViewControllerWNUtility.h"
#include "Classes/Data/WNDataItemViewController.h"
#include "Classes/Data/WNLoadFailureTip.h"
#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewController.h"
#include "Classes/Helpers/TipTool.h"
#include "Classes/Helpers/WNGlobleVariate.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "NetworkService/API/WNMenuAPI.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

WNDataViewController::WNDataViewController() { setTitle("数据"); }

WNDataViewController::~WNDataViewController() {
    if (menuAPI_) menuAPI_->stop();
}

const std::shared_ptr<PXMagicViewController>& WNDataViewController::magicController() {
    if (!magicController_) {
        magicController_ = std::make_shared<PXMagicViewController>();
        auto magicView = magicController_->magicView();
        magicView->setBackgroundColor(ui::Color::whiteColor());
        magicView->setNavigationColor(ui::Color::rgb(38, 100, 149));
        magicView->setSliderColor(WNUtitiesMethod::colorWithHexColorString("#00cfd1"));
        magicView->setNaviHeight(45);
        magicView->setHideSeparator(true);
        magicView->setScrollEnabled(false);
        magicView->setDataSource(this);
        magicView->setDelegate(this);
    }
    return magicController_;
}

const std::shared_ptr<WNMenuAPI>& WNDataViewController::menuAPI() {
    if (!menuAPI_)
        menuAPI_ = WNRequest::createRequestWithDelegate<WNMenuAPI>(
            std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this));
    return menuAPI_;
}

void WNDataViewController::viewDidLoad() {
    WNBaseViewController::viewDidLoad();
    UIViewControllerWNUtility::wn_loadStatusView(*this);
    UIViewControllerWNUtility::wn_addChildViewController(*this, magicController());
    WNViewUtility::wn_addLeftCornerRadius(magicController()->magicView());
    menuArray_.clear();
    titleArray_.clear();
    requestMenus();
}

void WNDataViewController::viewWillLayoutSubviews() {
    ui::Rect page = view()->bounds();
    double left = ui::wScale(90);
    magicController()->view()->setFrame({left, kStatusStripHeight, std::max(0.0, page.width() - left),
                                         std::max(0.0, page.height() - kStatusStripHeight)});
}

void WNDataViewController::requestMenus() {
    menuAPI()->requestType = WNMenuAPI::kDataMenu;
    menuAPI()->start();
}

void WNDataViewController::viewWillAppear(bool animated) {
    WNBaseViewController::viewWillAppear(animated);
    // The first appearance asks again right after the load's request, as the
    // tab always has; later appearances ask once.
    if (canRefresh) requestMenus();
    UIViewControllerWNUtility::wn_tabBarHidden(*this, false, true);
}

void WNDataViewController::viewDidAppear(bool animated) {
    WNBaseViewController::viewDidAppear(animated);
    wn_addNotification();
    if (canRefresh) WNAnalyticsService::appStaticTab();
    canRefresh = true;
}

void WNDataViewController::viewDidDisappear(bool animated) {
    WNBaseViewController::viewDidDisappear(animated);
    wn_removeNotification();
    if (menuAPI_) menuAPI_->stop();
}

void WNDataViewController::networkChanged(long status) {
    if (WNGlobleVariate::sharedInstance().previousNetStatus() == 0 && status != 0) requestMenus();
}

void WNDataViewController::mediaPlayerViewControllerAddtionView() {
    if (isAppear) canRefresh = false;
}

void WNDataViewController::updateWithAnswer(WNRequest& request, bool success) {
    if (&request != menuAPI_.get()) return;
    menuArray_ = menuAPI_->menus();
    titleArray_.clear();
    for (const auto& menu : menuArray_) titleArray_.push_back(menu.name);
    magicController()->magicView()->reloadData();
    magicController()->switchToPage(0, false);
    if (success) return;
    showLoadFailure(request, *tipBase);
}

std::shared_ptr<ui::Button> WNDataViewController::magicViewCategoryItemForIndex(PXMagicView& magicView, size_t) {
    if (auto item = magicView.dequeueReusableCatItemWithIdentifier(WNDataItemViewController::kItemIdentifier))
        return item;
    auto item = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    item->setTitleColor(ui::Color::rgb(130, 176, 207), ui::ControlState::Normal);
    item->setTitleColor(WNUtitiesMethod::colorWithHexColorString("#00cfd1"), ui::ControlState::Selected);
    item->titleLabel()->setFont(ui::Font::systemFont(17));
    return item;
}

std::shared_ptr<ui::ViewController> WNDataViewController::magicViewViewControllerForIndex(PXMagicView& magicView,
                                                                                          size_t index) {
    auto page = std::dynamic_pointer_cast<WNDataItemViewController>(
        magicView.dequeueReusableViewControllerWithIdentifier(WNDataItemViewController::kPageIdentifier));
    if (!page) page = std::make_shared<WNDataItemViewController>();
    page->canRefresh = true;
    if (index < menuArray_.size()) {
        page->setMenu(menuArray_[index]);
        WNAnalyticsService::appMenuStaticChange(std::to_string(menuArray_[index].resourceId));
    }
    return page;
}
