#include "Classes/Live/WNHallMatchViewController.h"

#include <algorithm>

#include "Classes/Helpers/Refresh/WNRefreshTableView.h"
#include "Classes/Helpers/Refresh/WNRefreshViewType.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "Classes/Live/WNHallAgainstCell.h"
#include "Classes/Live/WNHallFailedView.h"
#include "Classes/Live/WNHallMatchViewControllerDelegate.h"
#include "Classes/Live/WNLiveManager.h"
#include "Classes/Live/WNMatchButton.h"
#include "NetworkService/API/WNMatchAPI.h"
#include "NetworkService/Helpers/NSDatePXCalendar.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/MenuItem.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Screen.h"

namespace {

// Space above the first row, in points.
constexpr double kListTopInset = 5;
constexpr double kHighlightedShade = 0.1;

std::string menuIdText(const std::shared_ptr<MenuItem>& menu) {
    return menu && !menu->isNil("resourceId") ? menu->stringValue("resourceId") : std::string();
}

}  // namespace

WNHallMatchViewController::WNHallMatchViewController() = default;

WNHallMatchViewController::~WNHallMatchViewController() { invalidateTimer(); }

std::shared_ptr<RequestCallBackDelegate> WNHallMatchViewController::asRequestDelegate() {
    return std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this);
}

const std::shared_ptr<WNMatchAPI>& WNHallMatchViewController::matchAPI() {
    if (!matchAPI_) {
        matchAPI_ = WNRequest::createRequestWithDelegate<WNMatchAPI>(asRequestDelegate());
        matchAPI_->requestType = WNMatchAPI::kDayList;
        matchAPI_->setCount(kDayPageSize);
        matchAPI_->setPage(0);
    }
    return matchAPI_;
}

const std::shared_ptr<WNMatchAPI>& WNHallMatchViewController::pollingAPI() {
    if (!pollingAPI_) {
        pollingAPI_ = WNRequest::createRequestWithDelegate<WNMatchAPI>(asRequestDelegate());
        pollingAPI_->requestType = WNMatchAPI::kStatusRefresh;
    }
    return pollingAPI_;
}

void WNHallMatchViewController::setMenuItem(std::shared_ptr<MenuItem> menuItem) {
    menuItem_ = std::move(menuItem);
    matchAPI()->setMenuItem(menuItem_);
    pollingAPI()->setMenuItem(menuItem_);
}

void WNHallMatchViewController::setDate(foundation::Date date) {
    date_ = date;
    matchAPI()->setDate(date);
    pollingAPI()->setDate(date);
    matchAPI()->setCount(isTodayPage() ? kTodayPageSize : kDayPageSize);
}

bool WNHallMatchViewController::isTodayPage() const { return date_ && NSDatePXCalendar::pxc_isToday(*date_); }

void WNHallMatchViewController::loadLoacalData() {
    if (failedView_) failedView_->removeFromSuperview();
    fetchDataFromStorage();
    if (tableView_) {
        tableView_->setContentOffset({0, -tableView_->contentInset().top});
        tableView_->reloadData();
    }
}

void WNHallMatchViewController::fetchDataFromStorage() {
    if (!date_) {
        matchList_.clear();
        firstMatch_.reset();
        return;
    }
    matchList_ = Match::fetchAllMatchWithMenuItem(menuItem_, *date_, &firstMatch_);
}

void WNHallMatchViewController::refreshHallData() {
    matchAPI()->stop();
    matchAPI()->refresh();
}

void WNHallMatchViewController::magicPrepareForReuse() {
    invalidateTimer();
    date_.reset();
    matchList_.clear();
    firstMatch_.reset();
    selectedMatch_.reset();
    if (tableView_) tableView_->reloadData();
}

// ---- life cycle

template <class Cell>
void WNHallMatchViewController::registerCell(const char* identifier) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    tableView_->registerCellFactory(identifier, [weak](const std::string& reuseIdentifier) {
        auto cell = std::make_shared<Cell>(ui::TableViewCellStyle::Default, reuseIdentifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->playButton()->addTarget(
            cell.get(),
            [weak](ui::Control& sender) {
                if (auto page = std::static_pointer_cast<WNHallMatchViewController>(weak.lock()))
                    page->playAction(static_cast<ui::Button&>(sender));
            },
            ui::ControlEvent::TouchUpInside);
        return std::static_pointer_cast<ui::TableViewCell>(cell);
    });
}

void WNHallMatchViewController::viewDidLoad() {
    tableView_ =
        std::make_shared<WNRefreshTableView>(view()->bounds(), ui::TableViewStyle::Plain, false, WNRefreshViewTypeBoth);
    tableView_->setBackgroundColor(ui::Color::rgb(240, 240, 245));
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setContentInset({kListTopInset, 0, 0, 0});
    tableView_->setAutomaticallyRefresh(true);
    registerCell<WNHallMatchCell>(WNHallMatchCell::kReuseIdentifier);
    registerCell<WNHallAgainstCell>(WNHallAgainstCell::kReuseIdentifier);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    view()->addSubview(tableView_);
}

void WNHallMatchViewController::viewWillLayoutSubviews() {
    if (tableView_) tableView_->setFrame(view()->bounds());
    if (failedView_) failedView_->setFrame(view()->bounds());
}

void WNHallMatchViewController::viewDidAppear(bool) {
    hasAppeared_ = true;
    showFailedViewIfNeeded();
    showLodingViewIfNeeded();
    firePollingTimer();
    automaticllyFocusOnMatchItem();
    if (canRefresh_) refreshHallData();
    // A covered owner skips exactly one refresh.
    canRefresh_ = true;
}

void WNHallMatchViewController::viewWillDisappear(bool) { invalidateTimer(); }

void WNHallMatchViewController::viewDidDisappear(bool) {
    hasAppeared_ = false;
    if (!canRefresh_) return;
    defocusSelectedItem();
    selectedMatch_.reset();
    if (matchAPI_) matchAPI_->stop();
}

void WNHallMatchViewController::firePollingTimer() {
    invalidateTimer();
    if (!isTodayPage()) return;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    pollingTimer_ = foundation::Timer::scheduled(kPollingInterval, true, [weak](foundation::Timer&) {
        if (auto page = std::static_pointer_cast<WNHallMatchViewController>(weak.lock())) page->refreshMatchStatus();
    });
}

void WNHallMatchViewController::invalidateTimer() {
    // The run loop keeps a scheduled timer alive: only invalidating it stops
    // the polling of a page that went away.
    if (pollingTimer_) pollingTimer_->invalidate();
    pollingTimer_.reset();
}

// ---- list

int WNHallMatchViewController::numberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(matchList_.size());
}

std::shared_ptr<ui::TableViewCell> WNHallMatchViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                    const ui::IndexPath& indexPath) {
    const auto& match = matchList_.at(static_cast<size_t>(indexPath.row));
    const char* identifier = match->isVs() ? WNHallAgainstCell::kReuseIdentifier : WNHallMatchCell::kReuseIdentifier;
    auto cell =
        std::dynamic_pointer_cast<WNHallMatchCell>(tableView.dequeueReusableCellWithIdentifier(identifier, indexPath));
    cell->shadeView()->setAlpha(0);
    cell->setMatch(match);
    cell->updateCellState(match == selectedMatch_);
    return cell;
}

std::optional<double> WNHallMatchViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return ui::hScale(124);
}

void WNHallMatchViewController::willDisplayCell(ui::TableView& tableView, ui::TableViewCell&,
                                                const ui::IndexPath& indexPath) {
    if (selectedMatch_ && matchList_.at(static_cast<size_t>(indexPath.row)) == selectedMatch_)
        tableView.selectRowAtIndexPath(indexPath, false, ui::TableViewScrollPosition::None);
}

void WNHallMatchViewController::didHighlightRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (auto* cell = cellAt(indexPath)) cell->shadeView()->setAlpha(kHighlightedShade);
}

void WNHallMatchViewController::didUnhighlightRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (auto* cell = cellAt(indexPath)) cell->shadeView()->setAlpha(0);
}

void WNHallMatchViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    focusOnItemAtIndexPath(indexPath, true);
}

void WNHallMatchViewController::didDeselectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    unfocusRow(indexPath);
}

void WNHallMatchViewController::startHeadRefreshToDo(ui::ScrollView&) {
    matchAPI()->refresh();
    WNAnalyticsService::appMatchPullDown(menuIdText(menuItem_));
}

void WNHallMatchViewController::startFootRefreshToDo(ui::ScrollView&) {
    matchAPI()->load();
    WNAnalyticsService::appMatchPullUp(menuIdText(menuItem_));
}

void WNHallMatchViewController::scrollViewDidEndDecelerating(ui::ScrollView&) {
    if (!tableView_) return;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto table = tableView_;
    ui::View::animate(
        kFooterBlinkDuration, [table] { table->hiddenFooter(); },
        [weak](bool) {
            auto page = std::static_pointer_cast<WNHallMatchViewController>(weak.lock());
            // An empty day keeps its footer hidden.
            if (page && page->tableView_ && !page->matchList_.empty()) page->tableView_->showFooter();
        });
}

// ---- answers

void WNHallMatchViewController::requestCallbackSuccess(WNRequest& request) {
    if (isTodayPage()) {
        // The answer's rows are already in the store's context.
        fetchDataFromStorage();
    } else if (auto* list = dynamic_cast<WNMatchAPI*>(&request)) {
        matchList_ = list->matches();
        firstMatch_ = matchList_.empty() ? nullptr : matchList_.front();
    }
    if (isViewLoaded()) WNViewUtility::wn_hideLoading(view());
    showFailedViewIfNeeded();
    if (tableView_) {
        tableView_->reloadData();
        tableView_->endHeadRefresh();
        tableView_->endFootRefresh();
        matchList_.empty() ? tableView_->hiddenFooter() : tableView_->showFooter();
    }
    bool keepsSelection = std::find(matchList_.begin(), matchList_.end(), selectedMatch_) != matchList_.end();
    if (request.state == WNRequest::kStateRefresh && (!selectedMatch_ || !keepsSelection))
        automaticllyFocusOnMatchItem();
}

void WNHallMatchViewController::requestCallbackFailure(WNRequest&) {
    if (isViewLoaded()) WNViewUtility::wn_hideLoading(view());
    showFailedViewIfNeeded();
    if (tableView_) {
        tableView_->endHeadRefresh();
        tableView_->endFootRefresh();
    }
}

void WNHallMatchViewController::refreshMatchStatus() {
    std::vector<std::string> ids;
    size_t taken = 0;
    for (const auto& match : matchList_) {
        if (match->liveStatus() == Match::kEnded) continue;
        if (taken++ == kMaxPolledMatches) break;
        if (match->hasProgramId()) ids.push_back(std::to_string(match->programId()));
    }
    pollingAPI()->setMatchIds(ids);
    pollingAPI()->refresh();
}

// ---- focus

std::optional<ui::IndexPath> WNHallMatchViewController::indexPathOfMatch(const std::shared_ptr<Match>& match) const {
    if (!match) return std::nullopt;
    auto it = std::find(matchList_.begin(), matchList_.end(), match);
    if (it == matchList_.end()) return std::nullopt;
    return ui::IndexPath::forRow(static_cast<int>(it - matchList_.begin()), 0);
}

WNHallMatchCell* WNHallMatchViewController::cellAt(const ui::IndexPath& indexPath) const {
    if (!tableView_) return nullptr;
    return dynamic_cast<WNHallMatchCell*>(tableView_->cellForRowAtIndexPath(indexPath).get());
}

void WNHallMatchViewController::automaticllyFocusOnMatchItem() {
    std::optional<ui::IndexPath> target;
    if (auto remembered = WNLiveManager::sharedInstance().match) {
        selectedMatch_ = remembered;
        target = indexPathOfMatch(remembered);
        if (!target) return;
    } else {
        if (!isTodayPage()) return;
        if (matchList_.empty()) {
            didSelectMatchItem(nullptr, false);
            return;
        }
        defocusSelectedItem();
        target = indexPathOfMatch(firstMatch_);
        if (!target) target = ui::IndexPath::forRow(0, 0);
    }
    if (tableView_) tableView_->selectRowAtIndexPath(*target, false, ui::TableViewScrollPosition::Top);
    focusOnItemAtIndexPath(*target, false);
}

void WNHallMatchViewController::focusOnItemAtIndexPath(const ui::IndexPath& indexPath, bool manual) {
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= matchList_.size()) return;
    const auto match = matchList_[static_cast<size_t>(indexPath.row)];
    if (auto* cell = cellAt(indexPath)) {
        if (cell->match() && cell->match()->hasStarted()) cell->playButton()->setSelected(true);
        cell->updateCellState(true);
    }
    didSelectMatchItem(match, manual);
}

void WNHallMatchViewController::didSelectMatchItem(const std::shared_ptr<Match>& match, bool manual) {
    if (!hasAppeared_) return;
    if (match && match == selectedMatch_) return;
    WNLiveManager::sharedInstance().match = match;
    selectedMatch_ = match;
    if (auto listener = delegate.lock()) listener->hallMatchPage(*this, selectedMatch_, manual);
}

void WNHallMatchViewController::unfocusRow(const ui::IndexPath& indexPath) {
    auto* cell = cellAt(indexPath);
    if (!cell) return;
    if (cell->match() && cell->match()->hasStarted()) cell->playButton()->setSelected(false);
    cell->updateCellState(false);
}

void WNHallMatchViewController::defocusSelectedItem() {
    auto indexPath = indexPathOfMatch(selectedMatch_);
    if (!indexPath) return;
    if (tableView_) tableView_->deselectRowAtIndexPath(*indexPath, false);
    unfocusRow(*indexPath);
}

void WNHallMatchViewController::playAction(ui::Button& button) {
    WNHallMatchCell* cell = nullptr;
    for (ui::View* view = button.superview(); view && !cell; view = view->superview())
        cell = dynamic_cast<WNHallMatchCell*>(view);
    if (!cell || !cell->match() || !cell->match()->hasStarted()) return;
    if (auto selected = indexPathOfMatch(selectedMatch_)) {
        unfocusRow(*selected);
        if (tableView_) tableView_->deselectRowAtIndexPath(*selected, true);
    }
    auto indexPath = tableView_ ? tableView_->indexPathForCell(cell) : std::nullopt;
    if (!indexPath) return;
    tableView_->selectRowAtIndexPath(*indexPath, false, ui::TableViewScrollPosition::None);
    focusOnItemAtIndexPath(*indexPath, true);
    if (cell->match()->isHighlights() != 0)
        WNAnalyticsService::appMatchDetailHighlightClick();
    else if (cell->match()->isRecorded() != 0)
        WNAnalyticsService::appMatchDetailRecordClick();
}

// ---- placeholder and loading

void WNHallMatchViewController::showFailedViewIfNeeded() {
    if (!isViewLoaded()) return;
    if (!matchList_.empty()) {
        if (failedView_) failedView_->removeFromSuperview();
        return;
    }
    if (!failedView_) failedView_ = std::make_shared<WNHallFailedView>();
    failedView_->setFrame(view()->bounds());
    view()->addSubview(failedView_);
}

void WNHallMatchViewController::showLodingViewIfNeeded() {
    if (!isViewLoaded()) return;
    if (matchList_.empty())
        WNViewUtility::wn_showLoading(view());
    else
        WNViewUtility::wn_hideLoading(view());
}
