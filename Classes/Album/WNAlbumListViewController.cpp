#include "Classes/Album/WNAlbumListViewController.h"

#include <algorithm>

#include "Classes/Album/WNAlbumListThreeCell.h"
#include "Classes/Helpers/Refresh/WNRefreshTableView.h"
#include "Classes/Helpers/Refresh/WNRefreshViewType.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "NetworkService/API/WNNewsAPI.h"
#include "NetworkService/Model/News.h"
#include "platform/ui/Screen.h"

WNAlbumListViewController::~WNAlbumListViewController() {
    if (albumListAPI_) albumListAPI_->stop();
}

const std::shared_ptr<WNNewsAPI>& WNAlbumListViewController::albumListAPI() {
    if (!albumListAPI_) {
        albumListAPI_ = WNRequest::createRequestWithDelegate<WNNewsAPI>(
            std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this));
        albumListAPI_->setRequestType(WNNewsAPI::kAlbumList);
    }
    return albumListAPI_;
}

const std::shared_ptr<WNRefreshTableView>& WNAlbumListViewController::albumTableView() {
    if (!albumTableView_) {
        albumTableView_ =
            std::make_shared<WNRefreshTableView>(ui::Rect{}, ui::TableViewStyle::Plain, false, WNRefreshViewTypeBoth);
        albumTableView_->showFooter();
        albumTableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        albumTableView_->registerClass<WNAlbumListBothCell>(WNAlbumListBothCell::kReuseIdentifier);
        albumTableView_->registerClass<WNAlbumListThreeCell>(WNAlbumListThreeCell::kReuseIdentifier);
        albumTableView_->setDataSource(this);
        albumTableView_->setDelegate(this);
    }
    return albumTableView_;
}

// ---- life cycle

void WNAlbumListViewController::viewDidLoad() {
    WNBaseViewController::viewDidLoad();
    auto& table = albumTableView();
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table->setFrame(view()->bounds());
    view()->addSubview(table);
}

void WNAlbumListViewController::viewWillAppear(bool animated) {
    WNBaseViewController::viewWillAppear(animated);
    albumListAPI()->start();
}

void WNAlbumListViewController::viewDidAppear(bool animated) {
    WNBaseViewController::viewDidAppear(animated);
    wn_addNotification();
    if (albumList_.empty())
        if (ui::View* host = view()->superview()) WNViewUtility::wn_showLoading(host->shared_from_this());
}

void WNAlbumListViewController::viewWillDisappear(bool animated) {
    WNBaseViewController::viewWillDisappear(animated);
    if (albumListAPI_) albumListAPI_->stop();
    wn_removeNotification();
}

void WNAlbumListViewController::networkChanged(long status) {
    if (status != 0 && hasList_) albumTableView()->reloadData();
}

// ---- answers

void WNAlbumListViewController::startHeadRefreshToDo(ui::ScrollView&) { albumListAPI()->refresh(); }

void WNAlbumListViewController::startFootRefreshToDo(ui::ScrollView&) { albumListAPI()->load(); }

void WNAlbumListViewController::endRefreshes() {
    albumTableView()->endHeadRefresh();
    albumTableView()->endFootRefresh();
}

void WNAlbumListViewController::hideLoading() {
    if (ui::View* host = view()->superview()) WNViewUtility::wn_hideLoading(host->shared_from_this());
}

void WNAlbumListViewController::requestCallbackSuccess(WNRequest&) {
    endRefreshes();
    hideLoading();
    setAlbumList(albumListAPI_->news());
}

void WNAlbumListViewController::requestCallbackFailure(WNRequest&) {
    endRefreshes();
    WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
    hideLoading();
    auto stored = albumListAPI_->news();
    if (!stored.empty()) setAlbumList(std::move(stored));
}

void WNAlbumListViewController::setAlbumList(std::vector<std::shared_ptr<News>> albums) {
    albumList_ = std::move(albums);
    hasList_ = true;
    albumTableView()->reloadData();
}

// ---- table

int WNAlbumListViewController::numberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(albumList_.size());
}

std::optional<double> WNAlbumListViewController::heightForRowAtIndexPath(ui::TableView&,
                                                                         const ui::IndexPath& indexPath) {
    return ui::hScale(isBothRow(indexPath.row) ? WNAlbumListBothCell::kRowHeight : WNAlbumListThreeCell::kRowHeight);
}

std::shared_ptr<ui::TableViewCell> WNAlbumListViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                    const ui::IndexPath& indexPath) {
    const char* identifier =
        isBothRow(indexPath.row) ? WNAlbumListBothCell::kReuseIdentifier : WNAlbumListThreeCell::kReuseIdentifier;
    auto cell = std::static_pointer_cast<WNAlbumListBothCell>(
        tableView.dequeueReusableCellWithIdentifier(identifier, indexPath));
    const auto& album = albumList_.at(static_cast<size_t>(indexPath.row));
    cell->setAlbum(album);
    if (!selectAlbum_ && !albumList_.empty()) {
        selectAlbum_ = albumList_.front();
        notifyChoice(selectAlbum_);
    }
    if (album == selectAlbum_) {
        cell->selectRowAtIndexPath();
        tableView.deselectRowAtIndexPath(indexPath, false);
    } else if (cell->isCurrent()) {
        cell->deselectRowAtIndexPath();
    }
    return cell;
}

std::shared_ptr<WNAlbumListBothCell> WNAlbumListViewController::visibleCellOf(
    const std::shared_ptr<News>& album) const {
    auto it = std::find(albumList_.begin(), albumList_.end(), album);
    if (it == albumList_.end() || !albumTableView_) return nullptr;
    ui::IndexPath path{0, static_cast<int>(it - albumList_.begin())};
    return std::dynamic_pointer_cast<WNAlbumListBothCell>(albumTableView_->cellForRowAtIndexPath(path));
}

void WNAlbumListViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, false);
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= albumList_.size()) return;
    const auto& album = albumList_[static_cast<size_t>(indexPath.row)];
    if (album == selectAlbum_) return;
    if (auto former = visibleCellOf(selectAlbum_)) former->deselectRowAtIndexPath();
    selectAlbum_ = album;
    if (auto chosen = std::dynamic_pointer_cast<WNAlbumListBothCell>(tableView.cellForRowAtIndexPath(indexPath)))
        chosen->selectRowAtIndexPath();
    notifyChoice(album);
}

void WNAlbumListViewController::notifyChoice(const std::shared_ptr<News>& album) {
    if (auto target = delegate.lock()) target->albumListDidSelectedAlbum(album);
}
