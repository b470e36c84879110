#include "Classes/Live/WNLiveHallController.h"

#include <algorithm>

#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "Classes/Live/WNDateInfo.h"
#include "Classes/Live/WNHallMatchViewController.h"
#include "Classes/Live/WNLiveHallControllerDelegate.h"
#include "Classes/Live/WNLiveManager.h"
#include "NetworkService/API/WNHallMatchAPI.h"
#include "NetworkService/Helpers/NSDatePXCalendar.h"
#include "NetworkService/Model/MenuItem.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

using foundation::Date;

namespace {

constexpr const char* kItemIdentifier = "itemIdentifier";
constexpr const char* kPageIdentifier = "pageIdentifier";
// Height of the day bar, in points.
constexpr double kNaviHeight = 45;

}  // namespace

WNLiveHallController::WNLiveHallController() {
    calendarButton_ = ui::make<ui::Button>();
    calendarButton_->setImage(ui::Image::named("live_canlendericon_image"), ui::ControlState::Normal);
}

WNLiveHallController::~WNLiveHallController() { wn_removeNotification(); }

std::shared_ptr<WNHallMatchAPI> WNLiveHallController::makeMonthRequest() {
    auto request = WNRequest::createRequestWithDelegate<WNHallMatchAPI>(
        std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this));
    request->setMenuItem(menuItem_);
    return request;
}

const std::shared_ptr<WNHallMatchAPI>& WNLiveHallController::matchAPI() {
    if (!matchAPI_) matchAPI_ = makeMonthRequest();
    return matchAPI_;
}

const std::shared_ptr<WNHallMatchAPI>& WNLiveHallController::preMatchAPI() {
    if (!preMatchAPI_) preMatchAPI_ = makeMonthRequest();
    return preMatchAPI_;
}

const std::shared_ptr<WNHallMatchAPI>& WNLiveHallController::nextMatchAPI() {
    if (!nextMatchAPI_) nextMatchAPI_ = makeMonthRequest();
    return nextMatchAPI_;
}

void WNLiveHallController::setCanRefresh(bool canRefresh) {
    canRefresh_ = canRefresh;
    for (auto& controller : viewControllers())
        if (auto page = std::dynamic_pointer_cast<WNHallMatchViewController>(controller))
            page->setCanRefresh(canRefresh);
}

void WNLiveHallController::setMenuItem(std::shared_ptr<MenuItem> menuItem) {
    menuItem_ = std::move(menuItem);
    for (auto* request : {&matchAPI_, &preMatchAPI_, &nextMatchAPI_})
        if (*request) (*request)->setMenuItem(menuItem_);
}

void WNLiveHallController::clearHallData() {
    dateList_.clear();
    reloadMagicData();
    menuItem_.reset();
}

std::vector<std::shared_ptr<WNDateInfo>> WNLiveHallController::composeMathItems(const std::vector<int64_t>& counts,
                                                                                Date selectedDate) {
    Date first = NSDatePXCalendar::pxc_firstDate(selectedDate);
    Date now = Date::now();
    int today = NSDatePXCalendar::pxc_day(now);
    bool currentMonth = NSDatePXCalendar::pxc_isSameMonth(selectedDate, now);
    std::vector<std::shared_ptr<WNDateInfo>> days;
    for (size_t i = 0; i < counts.size(); ++i) {
        bool isToday = currentMonth && static_cast<int>(i) + 1 == today;
        if (counts[i] != 0 || isToday)
            days.push_back(
                WNDateInfo::dateInfoWithDate(NSDatePXCalendar::pxc_dateByAddingDays(first, static_cast<int>(i))));
    }
    return days;
}

std::optional<size_t> WNLiveHallController::pageIndexWithDate(Date date) const {
    Date day = NSDatePXCalendar::pxc_Date(date);
    for (size_t i = 0; i < dateList_.size(); ++i)
        if (dateList_[i]->date == day) return i;
    return std::nullopt;
}

void WNLiveHallController::switchToToday() {
    reloadMagicData();
    if (auto index = pageIndexWithDate(Date::now())) switchToPage(*index, false);
}

void WNLiveHallController::updateMatchInfo(const HallInfo& hallInfo) {
    hallInfo_ = hallInfo;
    dateList_ = composeMathItems(hallInfo.matchItems, hallInfo.date);
    reloadMagicData();
    if (auto index = pageIndexWithDate(hallInfo.date)) switchToPage(*index, false);
}

std::shared_ptr<ui::View> WNLiveHallController::ownerView() {
    if (auto* owner = parentViewController()) return owner->view();
    return view();
}

void WNLiveHallController::reloadMagicData() {
    magicView()->reloadData();
    if (!isViewLoaded()) return;
    if (dateList_.empty())
        WNViewUtility::wn_showLoading(ownerView());
    else
        WNViewUtility::wn_hideLoading(ownerView());
}

// ---- life cycle

void WNLiveHallController::viewDidLoad() {
    const double W = ui::Screen::main().size().width;
    const double H = ui::Screen::main().size().height;
    auto& magic = *magicView();
    separatorView_ = ui::make<ui::View>();
    separatorView_->setBackgroundColor(hexColor("#d2d2d2"));
    magic.addSubview(separatorView_);

    double headerWidth = W * 34 / 1024;
    auto rightHeader = ui::make<ui::View>(ui::Rect{0, 0, headerWidth, kNaviHeight});
    rightHeader->setBackgroundColor(ui::Color::whiteColor());
    double buttonHeight = H * 33 / 768;
    calendarButton_->setFrame({0, (kNaviHeight - buttonHeight) / 2, headerWidth, buttonHeight});
    rightHeader->addSubview(calendarButton_);
    auto leftHeader = ui::make<ui::View>(ui::Rect{0, 0, headerWidth, kNaviHeight});
    leftHeader->setBackgroundColor(ui::Color::whiteColor());
    magic.setRightHeaderView(rightHeader);
    magic.setLeftHeaderView(leftHeader);

    double itemWidth = (W * 359 / 1024 - 2 * headerWidth) / 3;
    magic.setItemWidth(itemWidth);
    magic.setLayoutStyle(PXLayoutStyleCustom);
    magic.setSeparatorColor(hexColor("#cacaca"));
    magic.setSeparatorHeight(H * 0.5 / 768);
    magic.setNavigationInset({0, itemWidth, 0, itemWidth});
    magic.setNavigationColor(ui::Color::whiteColor());
    magic.setNaviHeight(kNaviHeight);
    magic.setNaviScrollEnabled(false);
    magic.setDependStatusBar(false);
    magic.setHideSlider(true);
    reloadMagicData();
}

void WNLiveHallController::viewWillAppear(bool animated) {
    PXMagicViewController::viewWillAppear(animated);
    if (dateList_.empty())
        WNViewUtility::wn_showLoading(ownerView());
    else
        WNViewUtility::wn_hideLoading(ownerView());
}

void WNLiveHallController::viewDidAppear(bool animated) {
    PXMagicViewController::viewDidAppear(animated);
    wn_addNotification();
    if (!canRefresh_) return;
    const auto* cached = menuItem_ ? WNLiveManager::sharedInstance().dateInfoWithMenu(*menuItem_) : nullptr;
    dateList_ = cached ? *cached : std::vector<std::shared_ptr<WNDateInfo>>{};
    switchToToday();
    requstCurrentMonthMatch();
}

void WNLiveHallController::viewWillDisappear(bool animated) {
    PXMagicViewController::viewWillDisappear(animated);
    if (canRefresh_) WNLiveManager::sharedInstance().match.reset();
}

void WNLiveHallController::viewDidDisappear(bool animated) {
    PXMagicViewController::viewDidDisappear(animated);
    // Only the list built for today is kept; a calendar pick of another day is not.
    if (menuItem_ && hallInfo_ && NSDatePXCalendar::pxc_isToday(hallInfo_->date))
        WNLiveManager::sharedInstance().dateInfo[menuItem_->resourceId()] = dateList_;
    wn_removeNotification();
    if (!canRefresh_) return;
    for (auto* request : {&matchAPI_, &preMatchAPI_, &nextMatchAPI_})
        if (*request) (*request)->stop();
}

// ---- container

std::vector<std::string> WNLiveHallController::categoryNamesForMagicView(PXMagicView&) {
    std::vector<std::string> titles;
    for (const auto& day : dateList_) titles.push_back(day->title);
    return titles;
}

std::shared_ptr<ui::Button> WNLiveHallController::magicViewCategoryItemForIndex(PXMagicView& magicView, size_t) {
    auto item = magicView.dequeueReusableCatItemWithIdentifier(kItemIdentifier);
    if (item) return item;
    item = ui::make<ui::Button>();
    item->setTitleColor(ui::Color::lightGrayColor(), ui::ControlState::Normal);
    item->setTitleColor(ui::Color::blackColor(), ui::ControlState::Selected);
    item->titleLabel()->setTextColor(hexColor("#cacaca"));
    item->titleLabel()->setFont(ui::Font::systemFont(14));
    return item;
}

std::shared_ptr<ui::ViewController> WNLiveHallController::magicViewViewControllerForIndex(PXMagicView& magicView,
                                                                                          size_t index) {
    auto page = std::dynamic_pointer_cast<WNHallMatchViewController>(
        magicView.dequeueReusableViewControllerWithIdentifier(kPageIdentifier));
    if (!page) {
        page = std::make_shared<WNHallMatchViewController>();
        page->delegate = std::shared_ptr<WNHallMatchViewControllerDelegate>(shared_from_this(), this);
    }
    page->setCanRefresh(canRefresh_);
    page->setMenuItem(menuItem_);
    if (index < dateList_.size()) page->setDate(dateList_[index]->date);
    page->loadLoacalData();
    WNAnalyticsService::appDateChange();
    return page;
}

void WNLiveHallController::hallMatchPage(WNHallMatchViewController&, const std::shared_ptr<Match>& match, bool manual) {
    if (auto owner = delegate.lock()) owner->hallViewController(*this, match, manual);
}

// ---- month requests

void WNLiveHallController::requstCurrentMonthMatch() {
    bool flagged = false;
    if (menuItem_ && menuItem_->resourceType() == MenuItem::kTypeMine) {
        // The followed competitions changed since the list was made.
        flagged = WNLiveManager::sharedInstance().needRefreshing;
        WNLiveManager::sharedInstance().needRefreshing = false;
    }
    if (!dateList_.empty() && !flagged) return;
    matchAPI()->setDate(Date::now());
    matchAPI()->start();
}

void WNLiveHallController::requstPreviousMonthMatch() {
    preMatchAPI()->setDate(NSDatePXCalendar::pxc_dateByAddingMonths(Date::now(), -1));
    preMatchAPI()->requestCount = 0;
    preMatchAPI()->start();
}

void WNLiveHallController::requstNextMonthMatch() {
    nextMatchAPI()->setDate(NSDatePXCalendar::pxc_dateByAddingMonths(Date::now(), 1));
    nextMatchAPI()->requestCount = 0;
    nextMatchAPI()->start();
}

void WNLiveHallController::requestCallbackSuccess(WNRequest& request) {
    auto* month = dynamic_cast<WNHallMatchAPI*>(&request);
    if (!month) return;
    if (month == matchAPI_.get())
        currentMonthAnswered(*month);
    else if (month == preMatchAPI_.get())
        neighbourMonthAnswered(*month, -1);
    else if (month == nextMatchAPI_.get())
        neighbourMonthAnswered(*month, 1);
}

void WNLiveHallController::currentMonthAnswered(WNHallMatchAPI& request) {
    auto counts = request.counts();
    if (counts.empty()) return;
    updateMatchInfo(HallInfo(Date::now(), counts));
    const auto& valid = request.validDays();
    if (!valid.empty()) {
        auto today = std::find(valid.begin(), valid.end(), NSDatePXCalendar::pxc_day(Date::now()));
        bool missing = today == valid.end();
        // Today at the last valid day (or not among them) asks forward, at the first backward.
        if (missing || today == valid.end() - 1) requstNextMonthMatch();
        if (!missing && today == valid.begin()) requstPreviousMonthMatch();
    }
    if (isViewLoaded()) WNViewUtility::wn_hideLoading(ownerView());
}

void WNLiveHallController::neighbourMonthAnswered(WNHallMatchAPI& request, int step) {
    if (request.validDays().empty()) {
        if (request.requestCount > kMaxMonthSteps) return;
        request.setDate(NSDatePXCalendar::pxc_dateByAddingMonths(*request.date(), step));
        ++request.requestCount;
        request.start();
    } else {
        auto days = composeMathItems(request.counts(), *request.date());
        dateList_.insert(step < 0 ? dateList_.begin() : dateList_.end(), days.begin(), days.end());
        switchToToday();
    }
    if (isViewLoaded()) WNViewUtility::wn_hideLoading(ownerView());
}

void WNLiveHallController::requestCallbackFailure(WNRequest&) {
    if (isViewLoaded()) WNViewUtility::wn_hideLoading(ownerView());
    WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
}

void WNLiveHallController::networkChanged(long status) {
    if (status == 0) return;
    if (dateList_.empty()) {
        requstCurrentMonthMatch();
        return;
    }
    if (auto page = std::dynamic_pointer_cast<WNHallMatchViewController>(currentViewController()))
        page->refreshHallData();
}
