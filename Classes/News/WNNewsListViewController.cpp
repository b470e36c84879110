#include "Classes/News/WNNewsListViewController.h"

#include <nlohmann/json.hpp>

#include "Classes/AppState/WNAppState.h"
#include "Classes/Helpers/Refresh/WNRefreshTableView.h"
#include "Classes/Helpers/Refresh/WNRefreshViewType.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "Classes/News/WNNewsBaseCell.h"
#include "NetworkService/API/WNNewsAPI.h"
#include "NetworkService/Model/News.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Screen.h"

namespace {

constexpr const char* kNotifySelector = "notifyDelegateTheNewsChanged";

}  // namespace

WNNewsListViewController::WNNewsListViewController() = default;

WNNewsListViewController::~WNNewsListViewController() {
    cancelNotification();
    if (newsAPI_) newsAPI_->stop();
}

bool WNNewsListViewController::isTextRow(const News& news) {
    nlohmann::json urls = news.imageUrl();
    if (!urls.is_object()) return false;
    auto entry = urls.find("400*300");
    return entry != urls.end() && entry->is_string() && entry->get<std::string>().empty();
}

const std::shared_ptr<WNRefreshTableView>& WNNewsListViewController::myTableView() {
    if (myTableView_) return myTableView_;
    ui::Size screen = ui::Screen::main().size();
    myTableView_ = std::make_shared<WNRefreshTableView>(ui::Rect{0, 0, ui::wScale(359), screen.height - 20 - 45},
                                                        ui::TableViewStyle::Plain, false, WNRefreshViewTypeBoth);
    myTableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    myTableView_->setBackgroundColor(ui::Color::clearColor());
    myTableView_->setAutomaticallyRefresh(true);
    myTableView_->registerClass<WNNewsNormalTextCell>(WNNewsNormalTextCell::kReuseIdentifier);
    myTableView_->registerClass<WNNewsSmallImageCell>(WNNewsSmallImageCell::kReuseIdentifier);
    myTableView_->setDataSource(this);
    myTableView_->setDelegate(this);
    return myTableView_;
}

void WNNewsListViewController::viewDidLoad() {
    WNBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::whiteColor());
    view()->addSubview(myTableView());
}

void WNNewsListViewController::viewWillDisappear(bool animated) {
    WNBaseViewController::viewWillDisappear(animated);
    cancelNotification();
}

void WNNewsListViewController::viewDidDisappear(bool animated) {
    WNBaseViewController::viewDidDisappear(animated);
    if (newsAPI_) newsAPI_->stop();
}

void WNNewsListViewController::requestStartForNewsList() {
    WNViewUtility::wn_showLoading(view());
    currentIndexPath_ = {0, 0};
    if (newsAPI_) newsAPI_->stop();
    newsAPI_ = WNRequest::createRequestWithDelegate<WNNewsAPI>(
        std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this));
    newsAPI_->setRequestType(requestType);
    newsAPI_->setNewsId(newsId);
    newsAPI_->start();
    isStart_ = true;
}

void WNNewsListViewController::newsListRefreshData(const std::vector<std::shared_ptr<News>>& rows) {
    listArray_ = rows;
    currentIndexPath_ = {0, 0};
    myTableView()->reloadData();
    isStart_ = true;
    loadFirstCellNewsDetail();
}

void WNNewsListViewController::startHeadRefreshToDo(ui::ScrollView&) {
    if (newsAPI_) newsAPI_->refresh();
    isStart_ = false;
    WNAnalyticsService::appNewsPullRefresh();
}

void WNNewsListViewController::startFootRefreshToDo(ui::ScrollView&) {
    if (newsAPI_) newsAPI_->load();
    isStart_ = false;
    WNAnalyticsService::appNewsUpMore();
}

void WNNewsListViewController::requestCallbackSuccess(WNRequest& request) {
    WNViewUtility::wn_hideLoading(view());
    myTableView()->endHeadRefresh();
    myTableView()->endFootRefresh();
    showRows(request);
}

void WNNewsListViewController::requestCallbackFailure(WNRequest& request) {
    WNViewUtility::wn_hideLoading(view());
    myTableView()->endHeadRefresh();
    myTableView()->endFootRefresh();
    // A send this list stopped itself (it went away, or started again) is
    // no failure: the rows stay and nothing is said.
    if (static_cast<WNNewsAPI&>(request).wasCancelled()) return;
    if (request.state == WNRequest::kStateLoad) {
        myTableView()->reloadData();
        return;
    }
    showRows(request);
    auto application = WNAppState::shared();
    if (application && !application->isNetworkReachable())
        WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
}

void WNNewsListViewController::showRows(WNRequest& request) {
    listArray_ = static_cast<WNNewsAPI&>(request).news();
    myTableView()->reloadData();
    loadFirstCellNewsDetail();
}

void WNNewsListViewController::loadFirstCellNewsDetail() {
    if (!isStart_) return;
    currentIndexPath_ = {0, 0};
    if (listArray_.empty()) {
        if (auto target = delegate.lock()) target->goToNewsDetailView(nullptr, currentIndexPath_);
        return;
    }
    myTableView()->scrollToRowAtIndexPath({0, 0}, ui::TableViewScrollPosition::None, false);
    selectNews_.reset();
    selectRow({0, 0});
}

int WNNewsListViewController::numberOfRowsInSection(ui::TableView&, int) { return static_cast<int>(listArray_.size()); }

std::shared_ptr<ui::TableViewCell> WNNewsListViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   const ui::IndexPath& indexPath) {
    const auto& news = listArray_.at(static_cast<size_t>(indexPath.row));
    const char* identifier =
        isTextRow(*news) ? WNNewsNormalTextCell::kReuseIdentifier : WNNewsSmallImageCell::kReuseIdentifier;
    auto cell =
        std::dynamic_pointer_cast<WNNewsBaseCell>(tableView.dequeueReusableCellWithIdentifier(identifier, indexPath));
    cell->setBackgroundColor(ui::Color::clearColor());
    if (selectNews_) {
        if (selectNews_ == news)
            cell->selectRowAtIndexPath();
        else
            cell->deselectRowAtIndexPath();
    }
    cell->loadDataWithNews(news);
    return cell;
}

std::optional<double> WNNewsListViewController::heightForRowAtIndexPath(ui::TableView&,
                                                                        const ui::IndexPath& indexPath) {
    const auto& news = listArray_.at(static_cast<size_t>(indexPath.row));
    return isTextRow(*news) ? WNNewsBaseCell::textCellHeight() : WNNewsBaseCell::pictureCellHeight();
}

void WNNewsListViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    selectRow(indexPath);
}

void WNNewsListViewController::selectRow(const ui::IndexPath& indexPath) {
    if (static_cast<size_t>(indexPath.row) >= listArray_.size()) return;
    myTableView()->deselectRowAtIndexPath(indexPath, false);
    myTableView()->reloadData();
    auto news = listArray_[static_cast<size_t>(indexPath.row)];
    WNAnalyticsService::appNewsClick(news->newsIdText());
    if (news == selectNews_) return;
    selectNews_ = news;
    currentIndexPath_ = indexPath;
    myTableView()->reloadData();
    cancelNotification();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    foundation::RunLoop::main().performAfter({this, kNotifySelector, std::nullopt}, kNotifyDelay, [weak] {
        if (auto list = std::static_pointer_cast<WNNewsListViewController>(weak.lock()))
            list->notifyDelegateTheNewsChanged();
    });
}

void WNNewsListViewController::notifyDelegateTheNewsChanged() {
    if (auto target = delegate.lock()) target->goToNewsDetailView(selectNews_, currentIndexPath_);
}

void WNNewsListViewController::cancelNotification() {
    foundation::RunLoop::main().cancel(foundation::PerformKey{this, kNotifySelector, std::nullopt});
}
