#include "Classes/Topic/WNTopicListViewController.h"

#include "Classes/AppState/WNAppState.h"
#include "Classes/Helpers/Refresh/WNRefreshTableView.h"
#include "Classes/Helpers/Refresh/WNRefreshViewType.h"
#include "Classes/Helpers/TipTool.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "NetworkService/API/WNTopicAPI.h"
#include "NetworkService/Model/Topic.h"
#include "NetworkService/Model/Video.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/NetError.h"
#include "platform/ui/Screen.h"

namespace {

constexpr const char* kTopicNotifySelector = "notifyDelegateTheTopicChanged";

}  // namespace

WNTopicListViewController::WNTopicListViewController() = default;

WNTopicListViewController::~WNTopicListViewController() {
    cancelNotification();
    if (topicAPI_) topicAPI_->stop();
}

bool WNTopicListViewController::usesThumbnails(const Topic& topic) {
    return topic.countOf("videos") >= WNTopicImagesCell::kMinimumVideos;
}

const std::shared_ptr<WNRefreshTableView>& WNTopicListViewController::myTableView() {
    if (myTableView_) return myTableView_;
    ui::Size screen = ui::Screen::main().size();
    myTableView_ = std::make_shared<WNRefreshTableView>(ui::Rect{0, 0, ui::wScale(359), screen.height - 20},
                                                        ui::TableViewStyle::Plain, false, WNRefreshViewTypeBoth);
    myTableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    myTableView_->setShowsVerticalScrollIndicator(true);
    myTableView_->setBackgroundColor(ui::Color::rgb(240, 240, 245));
    myTableView_->setAutomaticallyRefresh(true);
    myTableView_->registerClass<WNTopicBaseCell>(WNTopicBaseCell::kReuseIdentifier);
    myTableView_->registerClass<WNTopicImagesCell>(WNTopicImagesCell::kReuseIdentifier);
    myTableView_->setDataSource(this);
    myTableView_->setDelegate(this);
    return myTableView_;
}

void WNTopicListViewController::viewDidLoad() {
    WNBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::whiteColor());
    view()->addSubview(myTableView());
    requestStartForTopicList();
}

void WNTopicListViewController::viewWillDisappear(bool animated) {
    WNBaseViewController::viewWillDisappear(animated);
    cancelNotification();
}

void WNTopicListViewController::viewDidDisappear(bool animated) {
    WNBaseViewController::viewDidDisappear(animated);
    cancelNotification();
    if (topicAPI_) topicAPI_->stop();
}

// ---- requests

void WNTopicListViewController::requestStartForTopicList() {
    currentIndexPath_ = {0, 0};
    if (topicAPI_) topicAPI_->stop();
    topicAPI_ = WNRequest::createRequestWithDelegate<WNTopicAPI>(
        std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this));
    topicAPI_->start();
    isStart_ = true;
}

void WNTopicListViewController::requestRefreshForTopicList() {
    if (topicAPI_) topicAPI_->refresh();
    isStart_ = false;
}

void WNTopicListViewController::requestLoadForTopicList() {
    if (topicAPI_) topicAPI_->load();
    isStart_ = false;
}

void WNTopicListViewController::requestCallbackSuccess(WNRequest&) {
    if (auto target = delegate.lock()) target->cancleWaitingBaseView();
    myTableView()->endHeadRefresh();
    myTableView()->endFootRefresh();
    showRows();
}

void WNTopicListViewController::requestCallbackFailure(WNRequest& request) {
    if (auto target = delegate.lock()) target->cancleWaitingBaseView();
    myTableView()->endHeadRefresh();
    myTableView()->endFootRefresh();
    auto application = WNAppState::shared();
    if (application && !application->isNetworkReachable()) {
        WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
        return;
    }
    if (request.error && request.error->code == net::URLError::Cancelled)
        tipBase->hide();
    else
        tipBase->showMessage(kLoadFailed, 1.0);
    if (request.state != WNRequest::kStateLoad) showRows();
}

void WNTopicListViewController::showRows() {
    listArray_ = topicAPI_ ? topicAPI_->topics() : std::vector<std::shared_ptr<Topic>>{};
    myTableView()->reloadData();
    loadTopicFirstCellTopicDetail();
}

void WNTopicListViewController::loadTopicFirstCellTopicDetail() {
    if (!isStart_) return;
    if (listArray_.empty()) {
        if (auto target = delegate.lock()) target->goToTopicDetailView(nullptr, {0, 0}, nullptr);
        return;
    }
    selectTopic_.reset();
    didSelectRowAtIndexPath(*myTableView(), {0, 0});
    myTableView()->scrollToRowAtIndexPath({0, 0}, ui::TableViewScrollPosition::None, false);
}

// ---- table

int WNTopicListViewController::numberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(listArray_.size());
}

std::shared_ptr<ui::TableViewCell> WNTopicListViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                    const ui::IndexPath& indexPath) {
    const auto& topic = listArray_.at(static_cast<size_t>(indexPath.row));
    const char* identifier =
        usesThumbnails(*topic) ? WNTopicImagesCell::kReuseIdentifier : WNTopicBaseCell::kReuseIdentifier;
    auto cell =
        std::dynamic_pointer_cast<WNTopicBaseCell>(tableView.dequeueReusableCellWithIdentifier(identifier, indexPath));
    cell->delegate = std::shared_ptr<WNTopicBaseCellDelegate>(shared_from_this(), this);
    if (selectTopic_) {
        if (selectTopic_ == topic)
            cell->selectRowAtIndexPath();
        else
            cell->deselectRowAtIndexPath();
    }
    cell->loadDataWithTopic(topic);
    return cell;
}

std::optional<double> WNTopicListViewController::heightForRowAtIndexPath(ui::TableView&,
                                                                         const ui::IndexPath& indexPath) {
    const auto& topic = listArray_.at(static_cast<size_t>(indexPath.row));
    return usesThumbnails(*topic) ? WNTopicImagesCell::cellHeight() : WNTopicBaseCell::cellHeight();
}

void WNTopicListViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (static_cast<size_t>(indexPath.row) >= listArray_.size()) return;
    myTableView()->deselectRowAtIndexPath(indexPath, false);
    auto topic = listArray_[static_cast<size_t>(indexPath.row)];
    didSelectTopic(topic, indexPath);
    myTableView()->reloadData();
    WNAnalyticsService::appTopicsClick(topic->programIdText());
}

void WNTopicListViewController::imageViewClick(WNTopicBaseCell& cell, int tag) {
    auto indexPath = myTableView()->indexPathForCell(&cell);
    if (!indexPath) return;
    currentSelectedIndex_ = tag;
    didSelectRowAtIndexPath(*myTableView(), *indexPath);
}

// ---- choosing and handing over

void WNTopicListViewController::didSelectTopic(const std::shared_ptr<Topic>& topic, const ui::IndexPath& indexPath) {
    if (selectTopic_ && selectTopic_->programId() == topic->programId() && currentSelectedIndex_ < 0) return;
    selectTopic_ = topic;
    currentIndexPath_ = indexPath;
    cancelNotification();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    foundation::RunLoop::main().performAfter({this, kTopicNotifySelector, std::nullopt}, kNotifyDelay, [weak] {
        if (auto list = std::static_pointer_cast<WNTopicListViewController>(weak.lock()))
            list->notifyDelegateTheTopicChanged();
    });
}

void WNTopicListViewController::notifyDelegateTheTopicChanged() {
    auto target = delegate.lock();
    if (!target) return;
    // A refresh may have shortened the list since the choice: the chosen
    // topic itself then gives the video, never a row past the end.
    auto row = static_cast<size_t>(currentIndexPath_.row);
    std::shared_ptr<Topic> topic = row < listArray_.size() ? listArray_[row] : selectTopic_;
    std::shared_ptr<Video> video;
    if (topic && currentSelectedIndex_ >= 1) {
        auto videos = topic->videos();
        if (static_cast<size_t>(currentSelectedIndex_) < videos.size())
            video = videos[static_cast<size_t>(currentSelectedIndex_)];
    }
    currentSelectedIndex_ = -1;
    target->goToTopicDetailView(selectTopic_, currentIndexPath_, video);
}

void WNTopicListViewController::cancelNotification() {
    foundation::RunLoop::main().cancel(foundation::PerformKey{this, kTopicNotifySelector, std::nullopt});
}
