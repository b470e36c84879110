#include "Classes/News/WNRelatedNewsController.h"

#include "Classes/Helpers/Refresh/WNRefreshCollectionView.h"
#include "Classes/Helpers/Refresh/WNRefreshViewType.h"
#include "Classes/Helpers/TipTool.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "Classes/News/WNNewsRelatedCell.h"
#include "Classes/News/WNRelatedNewsNoneView.h"
#include "NetworkService/API/WNNewsAPI.h"
#include "NetworkService/Model/News.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Screen.h"

WNRelatedNewsController::WNRelatedNewsController(bool fullScreen) : isFullScreen_(fullScreen) {}

WNRelatedNewsController::~WNRelatedNewsController() {
    if (newsAPI_) newsAPI_->stop();
}

const std::shared_ptr<WNRefreshCollectionView>& WNRelatedNewsController::collectionView() {
    if (collectionView_) return collectionView_;
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->itemSize = {WNNewsRelatedCell::cellWidth(), WNNewsRelatedCell::cellHeight()};
    layout->scrollDirection = ui::CollectionViewScrollDirection::Vertical;
    // Beside the tab bar and the news list three cards fill a row; 0.499
    // keeps the sum of the insets just under the room left.
    double side = isFullScreen_ ? ui::wScale(155)
                                : (ui::Screen::main().size().width - ui::wScale(90) - ui::wScale(359) -
                                   3 * ui::wScale(161) - 2 * ui::wScale(15)) *
                                      0.499;
    layout->sectionInset = {ui::hScale(10), side, 0, side};
    layout->minimumLineSpacing = ui::hScale(19) - ui::hScale(7);
    layout->minimumInteritemSpacing = ui::wScale(15);
    collectionView_ = std::make_shared<WNRefreshCollectionView>(ui::Rect{}, layout, false, WNRefreshViewTypeHeader);
    collectionView_->setDelegate(this);
    collectionView_->setDataSource(this);
    WNNewsRelatedCell::registerIn(*collectionView_);
    collectionView_->setBackgroundColor(ui::Color::whiteColor());
    collectionView_->setShowsVerticalScrollIndicator(false);
    return collectionView_;
}

void WNRelatedNewsController::viewDidLoad() {
    WNBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::whiteColor());
    view()->addSubview(collectionView());
}

void WNRelatedNewsController::viewWillLayoutSubviews() {
    collectionView()->setFrame(view()->bounds());
    if (backgroundView_) backgroundView_->setFrame(collectionView_->bounds());
}

const std::shared_ptr<WNNewsAPI>& WNRelatedNewsController::request() {
    if (!newsAPI_) {
        newsAPI_ = WNRequest::createRequestWithDelegate<WNNewsAPI>(
            std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this));
        newsAPI_->setRequestType(WNNewsAPI::kMenuNews);
    }
    newsAPI_->setNewsId(relatedId_);
    return newsAPI_;
}

void WNRelatedNewsController::setRelatedId(const std::string& relatedId) {
    if (relatedId.empty() || relatedId == relatedId_) return;
    if (newsAPI_) newsAPI_->stop();
    newsAPI_.reset();
    newsArray_.clear();
    relatedId_ = relatedId;
    request()->start();
    WNViewUtility::wn_showLoading(view());
    collectionView()->setContentOffset({0, 0});
    collectionView()->setHidden(true);
}

void WNRelatedNewsController::startHeadRefreshToDo(ui::ScrollView&) {
    request()->stop();
    request()->refresh();
    isRefresh_ = true;
}

void WNRelatedNewsController::startFootRefreshToDo(ui::ScrollView&) {
    request()->stop();
    request()->load();
    isRefresh_ = false;
}

void WNRelatedNewsController::requestCallbackSuccess(WNRequest& request) { handleManager(request, true); }

void WNRelatedNewsController::requestCallbackFailure(WNRequest& request) { handleManager(request, false); }

void WNRelatedNewsController::handleManager(WNRequest& request, bool isSuccess) {
    auto& grid = *collectionView();
    grid.endHeadRefresh();
    grid.endFootFefresh();
    WNViewUtility::wn_hideLoading(view());
    auto rows = static_cast<WNNewsAPI&>(request).news();
    bool cancelled = static_cast<WNNewsAPI&>(request).wasCancelled();
    if (!rows.empty()) {
        setBackgroundShown(false);
        if (rows.size() < kPageSize)
            grid.hiddenFooter();
        else if (isRefresh_ || rows.size() != newsArray_.size())
            grid.showFooter();
        else
            grid.hiddenFooter();
        newsArray_ = rows;
    } else if (isSuccess) {
        newsArray_.clear();
        setBackgroundShown(true);
    } else if (!cancelled) {
        // A send the page stopped itself (a new id, the page going away) is
        // not a failure the user needs to hear of.
        TipTool::showTipText(kFailureTip, collectionView_);
    }
    isRefresh_ = false;
    grid.reloadData();
    grid.setHidden(false);
}

void WNRelatedNewsController::setBackgroundShown(bool shown) {
    if (!shown) {
        if (backgroundView_) backgroundView_->removeFromSuperview();
        return;
    }
    if (!backgroundView_) backgroundView_ = std::make_shared<WNRelatedNewsNoneView>();
    backgroundView_->setFrame(collectionView()->bounds());
    collectionView()->insertSubview(backgroundView_, 0);
}

bool WNRelatedNewsController::showsBackgroundView() const {
    return backgroundView_ && backgroundView_->superview() != nullptr;
}

int WNRelatedNewsController::numberOfItemsInSection(ui::CollectionView&, int) {
    return static_cast<int>(newsArray_.size());
}

std::shared_ptr<ui::CollectionViewCell> WNRelatedNewsController::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
    auto cell = WNNewsRelatedCell::cellWithCollectionView(collectionView, indexPath);
    cell->setNews(newsArray_.at(static_cast<size_t>(indexPath.item())));
    return cell;
}

void WNRelatedNewsController::didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                                       const ui::IndexPath& indexPath) {
    collectionView.deselectItemAtIndexPath(indexPath, false);
    auto news = newsArray_.at(static_cast<size_t>(indexPath.item()));
    if (auto target = delegate.lock()) target->newsTabDidSelectedNews(news);
    WNAnalyticsService::appNewsRelatedPart(news->newsIdText());
}
