#include "Classes/Mine/Collection/WNOrderCollectionViewController.h"

#include <algorithm>
#include <tuple>

#include "Classes/Helpers/TipTool.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Live/WNMatchDetailViewController.h"
#include "Classes/Mine/Collection/WNOrderAgainstCell.h"
#include "Classes/Mine/Collection/WNOrderNotAgainstCell.h"
#include "NetworkService/API/WNMatchAPI.h"
#include "NetworkService/Model/Match.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/net/NetError.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace {

constexpr double kOrderTipSeconds = 1.0;
constexpr const char* kOrderPageTitle = "我的预约";

std::vector<std::shared_ptr<Match>> reservedWithStatus(const std::vector<std::shared_ptr<Match>>& rows,
                                                       int64_t status) {
    std::vector<std::shared_ptr<Match>> found;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(found),
                 [status](const auto& row) { return row->liveStatus() == status; });
    return found;
}

}  // namespace

WNOrderCollectionViewController::~WNOrderCollectionViewController() { stopRequests(); }

const char* WNOrderCollectionViewController::sectionName(int section) { return section == 0 ? "未结束" : "已结束"; }

void WNOrderCollectionViewController::viewDidLoad() {
    WNMineBaseCollectionViewController::viewDidLoad();
    padding_ = {ui::hScale(15) - 9, ui::wScale(20), ui::hScale(15), ui::wScale(20) - 9};
    myCollectionView->setDelegate(this);
    myCollectionView->setDataSource(this);
    setflowLayoutCellSpacing(false);
    myCollectionView->registerClass<WNOrderAgainstCell>(WNOrderAgainstCell::kIdentifier);
    myCollectionView->registerClass<WNOrderNotAgainstCell>(WNOrderNotAgainstCell::kIdentifier);
}

void WNOrderCollectionViewController::viewWillAppear(bool animated) {
    WNMineBaseCollectionViewController::viewWillAppear(animated);
    loadSubscribeMatch();
}

void WNOrderCollectionViewController::viewWillDisappear(bool animated) {
    WNMineBaseCollectionViewController::viewWillDisappear(animated);
    stopRequests();
}

void WNOrderCollectionViewController::initBaseData() {
    unEndedArray.clear();
    endedArray.clear();
    listArray.clear();
    titleArray.clear();
}

int WNOrderCollectionViewController::numberOfListItems(int section) const {
    return section < 0 || section >= numberOfListSections()
               ? 0
               : static_cast<int>(listArray[static_cast<size_t>(section)].size());
}

void WNOrderCollectionViewController::loadSubscribeMatch() {
    nowMatchData();
    refreshData();
}

std::vector<std::vector<std::shared_ptr<Match>>> WNOrderCollectionViewController::reservationSections() {
    auto reserved = Match::subscribedMatch();
    // By start time; equal start times by matchId as text.
    std::sort(reserved.begin(), reserved.end(), [](const auto& a, const auto& b) {
        return std::make_tuple(a->matchTime(), a->matchId()) < std::make_tuple(b->matchTime(), b->matchId());
    });
    auto unEnded = reservedWithStatus(reserved, Match::kLive);
    auto coming = reservedWithStatus(reserved, Match::kNotStarted);
    unEnded.insert(unEnded.end(), coming.begin(), coming.end());
    auto ended = reservedWithStatus(reserved, Match::kEnded);
    std::stable_sort(ended.begin(), ended.end(),
                     [](const auto& a, const auto& b) { return a->matchTime() > b->matchTime(); });
    return {unEnded, ended};
}

size_t WNOrderCollectionViewController::reservationCount() {
    size_t count = 0;
    for (const auto& section : reservationSections()) count += section.size();
    return count;
}

void WNOrderCollectionViewController::nowMatchData() {
    initBaseData();
    matchArray = Match::subscribedMatch();
    listArray = reservationSections();
    unEndedArray = listArray[0];
    endedArray = listArray[1];
    reloadData();
}

void WNOrderCollectionViewController::reloadData() {
    titleArray = loadTittleArrayWith(static_cast<size_t>(numberOfListItems(0)),
                                     static_cast<size_t>(numberOfListItems(1)), sectionName(0), sectionName(1));
    if (myCollectionView) myCollectionView->reloadData();
}

void WNOrderCollectionViewController::refreshData() {
    refreshMatchIDList(listArray.empty() ? unEndedArray : listArray[0]);
}

void WNOrderCollectionViewController::refreshMatchIDList(std::vector<std::shared_ptr<Match>> rows) {
    // A new round replaces the last one, so the requests held stay one round.
    stopRequests();
    auto delegate = std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this);
    for (size_t first = 0; first < rows.size(); first += kRefreshGroupSize) {
        std::vector<std::string> ids;
        for (size_t i = first; i < std::min(rows.size(), first + kRefreshGroupSize); ++i)
            ids.push_back(std::to_string(rows[i]->programId()));
        // One request per group: a restarted request drops the answer to its
        // earlier start, and every group's answer must be heard.
        auto request = WNRequest::createRequestWithDelegate<WNMatchAPI>(delegate);
        request->requestType = WNMatchAPI::kStatusRefresh;
        request->setMatchIds(ids);
        statusRequests_.push_back(request);
        request->start();
    }
}

void WNOrderCollectionViewController::stopRequests() {
    auto requests = std::move(statusRequests_);
    statusRequests_.clear();
    for (const auto& request : requests) request->stop();
}

void WNOrderCollectionViewController::requestCallbackSuccess(WNRequest&) { nowMatchData(); }

void WNOrderCollectionViewController::requestCallbackFailure(WNRequest& request) {
    if (request.error && request.error->code == net::URLError::Cancelled) return;
    WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
}

std::optional<ui::Size> WNOrderCollectionViewController::sizeForItemAtIndexPath(ui::CollectionView&,
                                                                                ui::CollectionViewLayout&,
                                                                                const ui::IndexPath&) {
    return WNOrderBaseCell::itemSize();
}

std::shared_ptr<ui::CollectionViewCell> WNOrderCollectionViewController::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
    const auto& row = listArray.at(static_cast<size_t>(indexPath.section)).at(static_cast<size_t>(indexPath.row));
    const char* identifier = row->isVs() ? WNOrderAgainstCell::kIdentifier : WNOrderNotAgainstCell::kIdentifier;
    auto cell = std::dynamic_pointer_cast<WNOrderBaseCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(identifier, indexPath));
    cell->baseDelegate = this;
    cell->loadCellTypeWithIndexPath(indexPath);
    prepareCell(*cell, indexPath);
    cell->loadDataWithMacth(row);
    return cell;
}

void WNOrderCollectionViewController::didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                                               const ui::IndexPath& indexPath) {
    collectionView.deselectItemAtIndexPath(indexPath, true);
    if (isEditing(indexPath.section == 0 ? 0 : 1) || !hasItem(indexPath)) return;
    goToLiveLargeDetailView(listArray[static_cast<size_t>(indexPath.section)][static_cast<size_t>(indexPath.row)]);
}

void WNOrderCollectionViewController::goToLiveLargeDetailView(const std::shared_ptr<Match>& match) {
    auto page = std::make_shared<WNMatchDetailViewController>();
    page->isSeparatePage = true;
    page->setMatch(match);
    page->setTitle(kOrderPageTitle);
    if (auto* navigation = navigationController()) navigation->pushViewController(page, true);
}

void WNOrderCollectionViewController::editButtonClickWithIndex(const ui::IndexPath& indexPath) {
    int section = indexPath.section;
    if (section < 0 || section > 1) return;
    if (numberOfListItems(section) == 0) {
        tipBase->showMessage(section == 0 ? "未结束比赛暂无数据" : "已结束比赛暂无数据", kOrderTipSeconds);
        return;
    }
    editFlag(section) = !editFlag(section);
    myCollectionView->reloadData();
}

void WNOrderCollectionViewController::emptyButtonClickWithIndex(const ui::IndexPath& indexPath) {
    showAlertWithType(WNHeaderReusableView::kTypeReservations, indexPath.section, "");
}

void WNOrderCollectionViewController::cellButtonClickToDeleteWithIndex(const ui::IndexPath& indexPath) {
    if (!hasItem(indexPath)) return;
    auto match = listArray[static_cast<size_t>(indexPath.section)][static_cast<size_t>(indexPath.row)];
    std::weak_ptr<ui::ViewController> weakSelf = shared_from_this();
    int section = indexPath.section;
    Match::unsubscribeToMatch(match, [weakSelf, match, section](bool success) {
        auto self = std::static_pointer_cast<WNOrderCollectionViewController>(weakSelf.lock());
        if (success) WNUtitiesMethod::cancelMatchLocalNotification(*match);  // no reminder of a dropped reservation
        if (!self) return;
        if (!success) {
            self->tipBase->showErrorWithMessage("删除预约比赛失败，请重试");
            // A status answer may have rebuilt the list while the flag was
            // down; the flag is back now, and so must the row be.
            self->nowMatchData();
            return;
        }
        auto& rows = self->listArray.at(static_cast<size_t>(section));
        rows.erase(std::remove(rows.begin(), rows.end(), match), rows.end());
        self->deleteMatchUpdateData();
        WNAnalyticsService::appUnsubscriptionMeTab(match->matchId());
    });
}

void WNOrderCollectionViewController::emptyDataWithIndex(int section) {
    if (section < 0 || section >= numberOfListSections() || numberOfListItems(section) == 0) return;
    auto rows = listArray[static_cast<size_t>(section)];
    std::weak_ptr<ui::ViewController> weakSelf = shared_from_this();
    Match::emptyMatch(rows, [weakSelf, rows, section](bool success) {
        if (success)
            for (const auto& match : rows) WNUtitiesMethod::cancelMatchLocalNotification(*match);
        auto self = std::static_pointer_cast<WNOrderCollectionViewController>(weakSelf.lock());
        if (!self) return;
        if (!success) {
            self->tipBase->showMessage(section == 0 ? "未结束清空失败，请重试" : "已结束清空失败，请重试",
                                       kOrderTipSeconds);
            self->nowMatchData();  // as after a failed delete
            return;
        }
        self->listArray.at(static_cast<size_t>(section)).clear();
        self->deleteMatchUpdateData();
        self->tipBase->showMessage(section == 0 ? "未结束比赛已清空" : "已结束比赛已清空", kOrderTipSeconds);
        if (section == 0) WNAnalyticsService::appSubscriptionDelateAll();
    });
}

void WNOrderCollectionViewController::deleteMatchUpdateData() {
    reloadData();
    buttonChangeTittleWhenDeleteLastCellOnSection();
    postEditNotification();
}
