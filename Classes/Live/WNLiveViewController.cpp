#include "Classes/Live/WNLiveViewController.h"

#include "Classes/Base/UIViewControllerWNUtility.h"
#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewController.h"
#include "Classes/Helpers/WNGlobleVariate.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "Classes/Live/WNLiveHallController.h"
#include "Classes/Live/WNLiveManager.h"
#include "Classes/Mine/WNSubscribeButton.h"
#include "NetworkService/API/WNConfigAPI.h"
#include "NetworkService/API/WNMenuItemAPI.h"
#include "NetworkService/Model/MenuItem.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/coredata/Stack.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/json/JsonModel.h"
#include "platform/log/Log.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"

namespace {

constexpr const char* kUpdateNow = "现在升级";
constexpr const char* kCancel = "取消";
// Points: the top margin under the status strip.
constexpr double kStatusStripHeight = 20;

std::vector<std::shared_ptr<MenuItem>> favourites() {
    if (!coredata::Stack::shared().isSetUp()) return {};
    return MenuItem::findFavoriteMenu();
}

// The update kind of a number or numeric text; 0 for anything else.
long updateKindOf(const nlohmann::json& value) { return jsonmodel::integerOf<long>(value).value_or(0); }

}  // namespace

WNLiveViewController::WNLiveViewController() { setTitle("直播"); }

WNLiveViewController::~WNLiveViewController() {
    wn_removeNotification();
    if (favoriteAPI_) favoriteAPI_->stop();
    if (configAPI_) configAPI_->stop();
}

// ---- parts

const std::shared_ptr<PXMagicViewController>& WNLiveViewController::magicController() {
    if (!magicController_) {
        magicController_ = std::make_shared<PXMagicViewController>();
        auto magicView = magicController_->magicView();
        magicView->setRightHeaderView(subscribeButton());
        magicView->setBackgroundColor(ui::Color::whiteColor());
        magicView->setNavigationColor(ui::Color::rgb(38, 100, 149));
        magicView->setSliderColor(WNUtitiesMethod::colorWithHexColorString("#00CFD1"));
        magicView->setNaviHeight(45);
        magicView->setNavigationInset({0, 6.5, 0, 0});
        magicView->setItemBorder(35);
        magicView->setHideSeparator(true);
        magicView->setScrollEnabled(false);
        magicView->setDataSource(this);
        magicView->setDelegate(this);
    }
    return magicController_;
}

const std::shared_ptr<WNSubscribeButton>& WNLiveViewController::subscribeButton() {
    if (!subscribeButton_) {
        subscribeButton_ = std::make_shared<WNSubscribeButton>();
        subscribeButton_->addTarget(
            this, [this](ui::Control&) { subscribeAction(); }, ui::ControlEvent::TouchUpInside);
    }
    return subscribeButton_;
}

void WNLiveViewController::setHeaderList(std::vector<std::shared_ptr<MenuItem>> list) {
    headerList_ = std::move(list);
    if (!headerList_.empty() && isViewLoaded()) WNViewUtility::wn_removeLoading(view());
}

const std::shared_ptr<WNMenuItemAPI>& WNLiveViewController::favoriteAPI() {
    if (!favoriteAPI_) {
        favoriteAPI_ = WNRequest::createRequestWithDelegate<WNMenuItemAPI>(
            std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this));
        favoriteAPI_->menuType = WNMenuItemAPI::kFavoriteMenu;
    }
    return favoriteAPI_;
}

const std::shared_ptr<WNConfigAPI>& WNLiveViewController::configAPI() {
    if (!configAPI_)
        configAPI_ = WNRequest::createRequestWithDelegate<WNConfigAPI>(
            std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this));
    return configAPI_;
}

std::shared_ptr<WNMatchViewController> WNLiveViewController::currentPage() {
    return std::dynamic_pointer_cast<WNMatchViewController>(magicController()->currentViewController());
}

// ---- life cycle

void WNLiveViewController::viewDidLoad() {
    view()->setBackgroundColor(ui::Color::rgb(34, 46, 54));
    UIViewControllerWNUtility::wn_addChildViewController(*this, magicController());
    WNViewUtility::wn_addLeftCornerRadius(magicController()->magicView());
    WNViewUtility::wn_showLoading(view());
    updateViewConstraints();
    loadLocalMenuItems();
    requestMenuIfNeeded();
    displaySubscribeIfNeeded();
    updateVersionIfNeeded();
}

void WNLiveViewController::viewWillAppear(bool) {
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(true, false);
    auto* tabs = tabBarController();
    if (tabs && tabs->selectedIndex() != 0) {
        magicController()->switchToPage(0, false);
        WNAnalyticsService::appMatchLiveRefresh();
    }
}

void WNLiveViewController::viewDidAppear(bool) {
    requestMenuIfNeeded();
    wn_addNotification();
}

void WNLiveViewController::viewDidDisappear(bool) { wn_removeNotification(); }

void WNLiveViewController::networkChanged(long status) {
    // Only a network that comes back after none asks again.
    if (WNGlobleVariate::sharedInstance().previousNetStatus() != 0) return;
    if (status != 0) requestMenuIfNeeded();
}

// ---- the followed entries

void WNLiveViewController::loadLocalMenuItems() {
    reviseOrderIfNeeded();
    setHeaderList(favourites());
    magicController()->magicView()->reloadData();
}

void WNLiveViewController::reviseOrderIfNeeded() {
    auto& defaults = foundation::UserDefaults::standard();
    if (defaults.boolForKey(kHasReorderedMenu)) return;
    auto list = favourites();
    for (auto& item : list)
        if (item->orderNumber() != 0) return;
    // Entries stored before the user could order them: their service order becomes theirs.
    for (auto& item : list) item->setValue("orderNumber", item->orderIndex());
    defaults.setBool(true, kHasReorderedMenu);
}

void WNLiveViewController::requestMenuIfNeeded() {
    if (!headerList_.empty() && foundation::UserDefaults::standard().boolForKey(kRecommendUpdateSwitch)) return;
    favoriteAPI()->start();
}

void WNLiveViewController::displaySubscribeIfNeeded() {
    if (headerList_.empty()) return;
    if (foundation::UserDefaults::standard().boolForKey(WNSubscribeViewController::kDisplaySubscribePageKey)) return;
    subscribeAction();
}

void WNLiveViewController::updateVersionIfNeeded() { configAPI()->start(); }

void WNLiveViewController::requestCallbackSuccess(WNRequest& request) {
    if (auto* menu = dynamic_cast<WNMenuItemAPI*>(&request)) {
        auto items = menu->menuItems();
        if (!items.empty()) {
            setHeaderList(std::move(items));
            magicController()->magicView()->reloadData();
            displaySubscribeIfNeeded();
            auto& defaults = foundation::UserDefaults::standard();
            defaults.setBool(true, kRecommendUpdateSwitch);
            defaults.synchronize();
            return;
        }
    }
    checkUpdate(request);
}

void WNLiveViewController::requestCallbackFailure(WNRequest& request) {
    auto* menu = dynamic_cast<WNMenuItemAPI*>(&request);
    if (!menu) return;
    // After a transport failure the request holds the stored entries.
    setHeaderList(menu->menuItems());
    magicController()->magicView()->reloadData();
    WNViewUtility::wn_removeLoading(view());
}

// ---- the update check

void WNLiveViewController::checkUpdate(WNRequest& request) {
    auto& rows = request.responseModel();
    if (rows.empty()) return;
    const auto* config = std::any_cast<nlohmann::json>(&rows.front());
    if (!config || !config->is_object()) return;
    auto remote = config->find("korvanta_ipad_version");
    if (remote == config->end() || remote->is_null()) return;
    std::string version = foundation::Bundle::main().shortVersion();
    if (WNUtitiesMethod::compareVersions(version, WNConfigAPI::formatValue(*remote)) >= 0) return;
    auto field = [&](const char* key) {
        auto found = config->find(key);
        return found == config->end() ? nlohmann::json() : *found;
    };
    long kind = updateKindOf(field("korvanta_ipad_update_release"));
    if (kind != kForcedUpdate && kind != kOptionalUpdate) return;
    showUpdateAlert(WNConfigAPI::formatValue(field("alertInfo")),
                    WNConfigAPI::formatValue(field("korvanta_ipad_update_url")), kind == kForcedUpdate);
}

void WNLiveViewController::showUpdateAlert(const std::string& title, const std::string& address, bool forced) {
    auto alert = std::make_shared<ui::AlertController>(title, "", ui::AlertControllerStyle::Alert);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    alert->addAction(std::make_shared<ui::AlertAction>(
        kUpdateNow, ui::AlertActionStyle::Default, [weak, title, address, forced](ui::AlertAction&) {
            auto self = std::static_pointer_cast<WNLiveViewController>(weak.lock());
            if (!self) return;
            self->openUpdateAddress(address);
            // The process stays: a forced update keeps asking instead of ending it.
            if (forced) self->showUpdateAlert(title, address, forced);
        }));
    if (!forced) alert->addAction(std::make_shared<ui::AlertAction>(kCancel, ui::AlertActionStyle::Cancel));
    updateAlert_ = alert;
    presentViewController(alert, true);
}

void WNLiveViewController::openUpdateAddress(const std::string& address) {
    if (!WNUtitiesMethod::isWebAddress(address)) {
        logging::Log::logText(logging::kFlagWarning, 0, __FILE__, __func__, __LINE__,
                              "update address not opened: only http and https addresses open (" + address + ")");
        return;
    }
    ui::Application::shared().openURL(address);
}

// ---- the followed-competitions panel

void WNLiveViewController::subscribeAction() {
    if (auto page = currentPage()) page->pausePlayerByAdditionView();
    auto panel = std::make_shared<WNSubscribeViewController>();
    panel->setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
    panel->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    panel->delegate = std::shared_ptr<WNSubscribeViewControllerDelegate>(shared_from_this(), this);
    foundation::NotificationCenter::defaultCenter().post(kKeyboardNeedHideNotification, nullptr);
    presentViewController(panel, false);
    WNAnalyticsService::appMymatchClick();
}

void WNLiveViewController::subscribePageWillDismiss(WNSubscribeViewController&, const std::shared_ptr<MenuItem>&) {
    if (auto page = currentPage()) page->continuePlayerByAdditionView();
    size_t current = magicController()->currentPage();
    if (current >= headerList_.size()) return;
    auto list = favourites();
    if (list == headerList_) return;
    WNLiveManager::sharedInstance().needRefreshing = true;
    auto shown = std::find(list.begin(), list.end(), headerList_[current]);
    size_t index = shown == list.end() ? 0 : static_cast<size_t>(shown - list.begin());
    setHeaderList(std::move(list));
    magicController()->magicView()->reloadData();
    magicController()->switchToPage(index, false);
}

// ---- paging container

std::vector<std::string> WNLiveViewController::categoryNamesForMagicView(PXMagicView&) {
    std::vector<std::string> names;
    for (auto& item : headerList_) names.push_back(item->name());
    return names;
}

std::shared_ptr<ui::Button> WNLiveViewController::magicViewCategoryItemForIndex(PXMagicView& magicView, size_t) {
    if (auto item = magicView.dequeueReusableCatItemWithIdentifier(kItemIdentifier)) return item;
    auto item = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    item->setTitleColor(ui::Color::rgb(130, 176, 207), ui::ControlState::Normal);
    item->setTitleColor(ui::Color::rgb(0, 207, 209), ui::ControlState::Selected);
    item->titleLabel()->setFont(ui::Font::systemFont(17));
    return item;
}

std::shared_ptr<ui::ViewController> WNLiveViewController::magicViewViewControllerForIndex(PXMagicView& magicView,
                                                                                          size_t index) {
    auto page = std::dynamic_pointer_cast<WNMatchViewController>(
        magicView.dequeueReusableViewControllerWithIdentifier(kPageIdentifier));
    if (!page) {
        page = std::make_shared<WNMatchViewController>();
        page->delegate = std::shared_ptr<WNMatchViewControllerDelegate>(shared_from_this(), this);
    }
    if (index < headerList_.size()) {
        auto& entry = headerList_[index];
        page->setMenuItem(entry);
        WNAnalyticsService::appMenuLiveChange(entry->isNil("resourceId") ? std::string()
                                                                         : entry->stringValue("resourceId"));
    }
    return page;
}

void WNLiveViewController::magicViewViewControllerDidAppeare(PXMagicView&, ui::ViewController& page, size_t) {
    if (auto* match = dynamic_cast<WNMatchViewController*>(&page)) {
        match->canRefresh = true;
        match->hallController()->setCanRefresh(true);
    }
}

void WNLiveViewController::magicViewViewControllerDidDisappeare(PXMagicView& magicView, ui::ViewController& page,
                                                                size_t index) {
    magicViewViewControllerDidAppeare(magicView, page, index);
}

// ---- full screen

void WNLiveViewController::liveMatchViewControllerDidSelectFullScreenMode(bool fullScreen) {
    isFullScreen_ = fullScreen;
    UIViewControllerWNUtility::wn_tabBarHidden(*this, fullScreen, false);
    updateViewConstraints();
}

void WNLiveViewController::updateViewConstraints() {
    if (!isViewLoaded()) return;
    if (isFullScreen_)
        updateConstraintsForFullScreen();
    else
        updateConstraintsForDefault();
    view()->setNeedsLayout();
}

void WNLiveViewController::updateConstraintsForDefault() {
    auto page = view();
    auto container = magicController()->magicView();
    double tabBarWidth = ui::Screen::main().size().width * 90 / 1024;
    container->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.left().equalTo(page).offset(tabBarWidth);
        make.top().equalTo(page).offset(kStatusStripHeight);
        make.right().bottom().equalTo(page);
    });
    WNViewUtility::wn_addLeftCornerRadius(container);
}

void WNLiveViewController::updateConstraintsForFullScreen() {
    auto page = view();
    auto container = magicController()->magicView();
    container->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(page).offset(-container->naviHeight());
        make.left().bottom().right().equalTo(page);
    });
    WNViewUtility::wn_removeCornerRadius(container);
}
