#include "Classes/Data/WNDataItemViewController.h"

#include "Classes/Base/UIViewControllerWNUtility.h"
#include "Classes/Data/WNLoadFailureTip.h"
#include "Classes/Data/WNRankViewController.h"
#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewController.h"
#include "Classes/Helpers/TipTool.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "Classes/Live/WNLiveHeaderItem.h"
#include "NetworkService/API/WNRankAPI.h"
#include "NetworkService/Model/Competition.h"
#include "NetworkService/Model/Rank.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace {

bool sameEntry(const Menu& a, const Menu& b) { return a.resourceId == b.resourceId && a.name == b.name; }

}  // namespace

WNDataItemViewController::~WNDataItemViewController() {
    if (rankAPI_) rankAPI_->stop();
}

const std::shared_ptr<PXMagicViewController>& WNDataItemViewController::magicController() {
    if (!magicController_) {
        magicController_ = std::make_shared<PXMagicViewController>();
        auto magicView = magicController_->magicView();
        magicView->setNavigationColor(ui::Color::rgb(239, 239, 244));
        magicView->setHideSeparator(true);
        magicView->setHideSlider(true);
        magicView->setSwitchStyle(PXSwitchStyleJump);
        magicView->setDataSource(this);
        magicView->setDelegate(this);
    }
    return magicController_;
}

const std::shared_ptr<WNRankAPI>& WNDataItemViewController::rankAPI() {
    if (!rankAPI_)
        rankAPI_ = WNRequest::createRequestWithDelegate<WNRankAPI>(
            std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this));
    return rankAPI_;
}

void WNDataItemViewController::viewDidLoad() {
    WNBaseViewController::viewDidLoad();
    UIViewControllerWNUtility::wn_addChildViewController(*this, magicController());
    WNViewUtility::wn_showLoading(view());
}

void WNDataItemViewController::viewWillLayoutSubviews() {
    if (magicController_) magicController_->view()->setFrame(view()->bounds());
}

void WNDataItemViewController::setMenu(const Menu& menu) {
    if (menu_ && sameEntry(*menu_, menu)) return;
    menu_ = menu;
    rankAPI()->cid = std::to_string(menu.resourceId);
    dataItemRefreshData({});
    requestIfNeeded();
}

void WNDataItemViewController::requestIfNeeded() {
    if (!rankItemArray_.empty()) return;
    WNViewUtility::wn_showLoading(view());
    rankAPI()->start();
}

void WNDataItemViewController::dataItemRefreshData(std::vector<std::shared_ptr<Rank>> ranks) {
    rankItemArray_ = std::move(ranks);
    magicController()->magicView()->reloadData();
}

void WNDataItemViewController::viewWillAppear(bool animated) {
    WNBaseViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(true, false);
    if (canRefresh) magicController()->switchToPage(0, false);
}

void WNDataItemViewController::viewDidAppear(bool animated) {
    WNBaseViewController::viewDidAppear(animated);
    wn_addNotification();
    requestIfNeeded();
    canRefresh = true;
}

void WNDataItemViewController::viewDidDisappear(bool animated) {
    WNBaseViewController::viewDidDisappear(animated);
    wn_removeNotification();
    if (rankAPI_) rankAPI_->stop();
}

void WNDataItemViewController::mediaPlayerViewControllerAddtionView() {
    if (isAppear) canRefresh = false;
}

void WNDataItemViewController::updateWithAnswer(WNRequest& request, bool success) {
    if (&request != rankAPI_.get()) return;
    WNViewUtility::wn_hideLoading(view());
    auto competitions = rankAPI_->competitions();
    dataItemRefreshData(competitions.empty() ? std::vector<std::shared_ptr<Rank>>{} : competitions.front()->rankInfo());
    if (success) {
        if (rankItemArray_.empty()) tipCommon->showMessage(kNoData, 1.0);
        return;
    }
    showLoadFailure(request, *tipBase);
}

std::vector<std::string> WNDataItemViewController::categoryNamesForMagicView(PXMagicView&) {
    std::vector<std::string> names;
    for (const auto& rank : rankItemArray_) names.push_back(rank->type());
    return names;
}

std::shared_ptr<ui::Button> WNDataItemViewController::magicViewCategoryItemForIndex(PXMagicView& magicView, size_t) {
    if (auto item = magicView.dequeueReusableCatItemWithIdentifier(WNDataItemViewController::kItemIdentifier))
        return item;
    auto item = WNLiveHeaderItem::buttonWithType(ui::ButtonType::Custom, true);
    item->arrowImage()->setImage(ui::Image::named(kArrowImage));
    item->arrowImage()->sizeToFit();
    item->setTitleColor(ui::Color::hex("#363636"), ui::ControlState::Normal);
    item->setTitleColor(ui::Color::rgb(41, 196, 198), ui::ControlState::Selected);
    item->titleLabel()->setFont(ui::Font::systemFont(17));
    return item;
}

std::shared_ptr<ui::ViewController> WNDataItemViewController::magicViewViewControllerForIndex(PXMagicView& magicView,
                                                                                              size_t index) {
    auto page = std::dynamic_pointer_cast<WNRankViewController>(
        magicView.dequeueReusableViewControllerWithIdentifier(WNDataItemViewController::kPageIdentifier));
    if (!page) page = std::make_shared<WNRankViewController>();
    if (index < rankItemArray_.size()) page->setRank(rankItemArray_[index]);
    return page;
}
