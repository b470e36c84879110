#include "Classes/News/WNNewsViewController.h"

#include "Classes/AppState/WNAppState.h"
#include "Classes/Base/UIViewControllerWNUtility.h"
#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewController.h"
#include "Classes/Helpers/TipTool.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNGlobleVariate.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "Classes/News/WNNewsContentController.h"
#include "NetworkService/API/WNMenuAPI.h"
#include "NetworkService/API/WNNewsAPI.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/net/NetError.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"

WNNewsViewController::WNNewsViewController() { setTitle("新闻"); }

WNNewsViewController::~WNNewsViewController() {
    if (menuAPI_) menuAPI_->stop();
}

const std::shared_ptr<PXMagicViewController>& WNNewsViewController::magicController() {
    if (!magicController_) {
        magicController_ = std::make_shared<PXMagicViewController>();
        auto magicView = magicController_->magicView();
        magicView->setBackgroundColor(ui::Color::whiteColor());
        magicView->setSliderColor(WNUtitiesMethod::colorWithHexColorString("#00cfd1"));
        magicView->setNavigationColor(WNUtitiesMethod::colorWithHexColorString("#266495"));
        magicView->setNaviHeight(45);
        magicView->setNavigationInset({0, 6.5, 0, 6.5});
        magicView->setItemBorder(35);
        magicView->setHideSeparator(true);
        magicView->setScrollEnabled(false);
        magicView->setDataSource(this);
        magicView->setDelegate(this);
    }
    return magicController_;
}

const std::shared_ptr<WNMenuAPI>& WNNewsViewController::menuAPI() {
    if (!menuAPI_) {
        menuAPI_ = WNRequest::createRequestWithDelegate<WNMenuAPI>(
            std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this));
        menuAPI_->requestType = WNMenuAPI::kNewsMenu;
    }
    return menuAPI_;
}

// ---- life cycle

void WNNewsViewController::viewDidLoad() {
    WNBaseViewController::viewDidLoad();
    UIViewControllerWNUtility::wn_loadStatusView(*this);
    UIViewControllerWNUtility::wn_addChildViewController(*this, magicController());
    updateViewConstraints();
    menuArray_.clear();
    newsData_.clear();
}

void WNNewsViewController::viewWillAppear(bool animated) {
    WNBaseViewController::viewWillAppear(animated);
    if (!isFullScreen_) UIViewControllerWNUtility::wn_tabBarHidden(*this, false, true);
    auto* tabs = tabBarController();
    if (tabs && tabs->selectedIndex() != kNewsTabIndex) {
        magicController()->switchToPage(0, false);
        WNAnalyticsService::appNewsTab();
    }
}

void WNNewsViewController::viewDidAppear(bool animated) {
    WNBaseViewController::viewDidAppear(animated);
    wn_addNotification();
    requestMenuInfo();
}

void WNNewsViewController::viewDidDisappear(bool animated) {
    WNBaseViewController::viewDidDisappear(animated);
    wn_removeNotification();
    if (menuAPI_) menuAPI_->stop();
}

void WNNewsViewController::networkChanged(long status) {
    if (WNGlobleVariate::sharedInstance().previousNetStatus() == 0 && status != 0) requestMenuInfo();
}

// ---- menus

void WNNewsViewController::requestMenuInfo() {
    if (!menuArray_.empty()) return;
    WNViewUtility::wn_showLoading(view());
    menuAPI()->start();
}

void WNNewsViewController::updateDataWithRequestBack(WNRequest& request, bool success) {
    WNViewUtility::wn_removeLoading(view());
    menuArray_ = menuAPI()->menus();
    magicController()->magicView()->reloadData();
    magicController()->switchToPage(0, false);
    if (success) return;
    auto application = WNAppState::shared();
    if (application && !application->isNetworkReachable()) {
        WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
    } else if (request.error && request.error->code == net::URLError::Cancelled) {
        tipBase->hide();
    } else {
        tipBase->showMessage(kLoadFailed, 1.0);
    }
}

// ---- pages

void WNNewsViewController::setItemController(WNNewsItemViewController& page, size_t index) const {
    if (index == 0) {
        page.requestType = WNNewsAPI::kRecommend;
        page.newsId = kRecommendSubject;
    } else if (index - 1 < menuArray_.size()) {
        page.requestType = WNNewsAPI::kMenuNews;
        page.newsId = std::to_string(menuArray_[index - 1].resourceId);
    } else {
        page.newsId = kNoMenuSubject;
    }
}

std::vector<std::string> WNNewsViewController::categoryNamesForMagicView(PXMagicView&) {
    std::vector<std::string> names{kRecommendTitle};
    for (const auto& menu : menuArray_) names.push_back(menu.name);
    return names;
}

std::shared_ptr<ui::Button> WNNewsViewController::magicViewCategoryItemForIndex(PXMagicView& magicView, size_t) {
    if (auto item = magicView.dequeueReusableCatItemWithIdentifier(kItemIdentifier)) return item;
    auto item = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    item->setTitleColor(WNUtitiesMethod::colorWithHexColorString("#82b0cf"), ui::ControlState::Normal);
    item->setTitleColor(WNUtitiesMethod::colorWithHexColorString("#00cfd1"), ui::ControlState::Selected);
    item->titleLabel()->setFont(ui::Font::systemFont(17));
    return item;
}

std::shared_ptr<ui::ViewController> WNNewsViewController::magicViewViewControllerForIndex(PXMagicView& magicView,
                                                                                          size_t index) {
    auto page = std::dynamic_pointer_cast<WNNewsItemViewController>(
        magicView.dequeueReusableViewControllerWithIdentifier(kPageIdentifier));
    if (!page) {
        page = std::make_shared<WNNewsItemViewController>();
        page->delegate = std::shared_ptr<WNNewsItemViewControllerDelegate>(shared_from_this(), this);
    }
    page->canRefresh = true;
    if (page->detailController()) page->detailController()->canRefresh = true;
    setItemController(*page, index);
    auto kept = newsData_.find(page->newsId);
    page->newsItemRefreshData(kept == newsData_.end() ? nullptr : &kept->second);
    WNAnalyticsService::appMenuNewsChange(page->newsId);
    return page;
}

void WNNewsViewController::magicViewViewControllerDidAppeare(PXMagicView&, ui::ViewController& controller,
                                                             size_t index) {
    auto* page = dynamic_cast<WNNewsItemViewController*>(&controller);
    if (!page) return;
    page->canRefresh = true;
    if (page->detailController()) page->detailController()->canRefresh = true;
    page->transformItemControllerData(index);
}

void WNNewsViewController::magicViewViewControllerDidDisappeare(PXMagicView&, ui::ViewController& controller, size_t) {
    auto* page = dynamic_cast<WNNewsItemViewController*>(&controller);
    if (!page) return;
    page->canRefresh = true;
    if (page->detailController()) page->detailController()->canRefresh = true;
    newsData_[page->newsId] = page->listController()->listArray();
}

// ---- full screen

void WNNewsViewController::newsItemViewControllerDidSelectFullScreenMode(bool fullScreen) {
    isFullScreen_ = fullScreen;
    UIViewControllerWNUtility::wn_tabBarHidden(*this, fullScreen, false);
    updateViewConstraints();
}

void WNNewsViewController::updateViewConstraints() {
    if (!isViewLoaded()) return;
    auto page = view();
    auto container = magicController()->magicView();
    if (isFullScreen_) {
        container->remakeConstraints([&](ui::ConstraintMaker& make) {
            make.top().equalTo(page).offset(-container->naviHeight());
            make.left().right().bottom().equalTo(page);
        });
        WNViewUtility::wn_removeCornerRadius(container);
    } else {
        container->remakeConstraints([&](ui::ConstraintMaker& make) {
            make.left().equalTo(page).offset(ui::wScale(90));
            make.top().equalTo(page).offset(kStatusStripHeight);
            make.right().bottom().equalTo(page);
        });
        WNViewUtility::wn_addLeftCornerRadius(container);
    }
    page->setNeedsLayout();
}
