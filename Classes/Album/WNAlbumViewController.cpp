#include "Classes/Album/WNAlbumViewController.h"

#include "Classes/Base/UIViewControllerWNUtility.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "Classes/Share/WNShareViewController.h"
#include "NetworkService/Model/News.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/ui/Screen.h"

WNAlbumViewController::WNAlbumViewController() { setTitle("图集"); }

WNAlbumViewController::~WNAlbumViewController() {
    if (detailVC_) detailVC_->delegate = nullptr;
}

const std::shared_ptr<WNAlbumDetailViewController>& WNAlbumViewController::detailVC() {
    if (!detailVC_) {
        detailVC_ = std::make_shared<WNAlbumDetailViewController>();
        detailVC_->rootController = weak_from_this();
        detailVC_->delegate = this;
        addChildViewController(detailVC_);
    }
    return detailVC_;
}

const std::shared_ptr<WNAlbumListViewController>& WNAlbumViewController::albumListVC() {
    if (!albumListVC_) {
        albumListVC_ = std::make_shared<WNAlbumListViewController>();
        albumListVC_->delegate = std::shared_ptr<WNAlbumListViewControllerDelegate>(shared_from_this(), this);
        addChildViewController(albumListVC_);
    }
    return albumListVC_;
}

void WNAlbumViewController::viewDidLoad() {
    WNBaseSharedViewController::viewDidLoad();
    UIViewControllerWNUtility::wn_loadStatusView(*this);
    setAutomaticallyAdjustsScrollViewInsets(false);
    isFullScreen = true;
    backView_ = std::make_shared<ui::View>();
    backView_->setBackgroundColor(ui::Color::whiteColor());
    view()->addSubview(backView_);
    backView_->addSubview(albumListVC()->view());
    albumListVC()->didMoveToParentViewController(this);
    midLine_ = std::make_shared<ui::View>();
    midLine_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#d2d2d2"));
    backView_->addSubview(midLine_);
    backView_->addSubview(detailVC()->view());
    detailVC()->didMoveToParentViewController(this);
    view()->setNeedsLayout();
}

void WNAlbumViewController::viewDidAppear(bool animated) {
    WNBaseSharedViewController::viewDidAppear(animated);
    WNAnalyticsService::appAlbumTab();
    UIViewControllerWNUtility::wn_tabBarHidden(*this, false, false);
}

// The panel starts right of the tab bar and under the status bar.
void WNAlbumViewController::viewDidLayoutSubviews() {
    WNBaseSharedViewController::viewDidLayoutSubviews();
    if (!backView_) return;
    const ui::Rect page = view()->bounds();
    const double left = ui::wScale(90), top = 20;
    backView_->setFrame({left, top, page.size.width - left, page.size.height - top});
    const double height = backView_->bounds().size.height;
    const double listWidth = ui::wScale(kListWidth);
    albumListVC()->view()->setFrame({0, 0, listWidth, height});
    midLine_->setFrame({listWidth, 0, ui::wScale(kLineWidth), height});
    const double paneLeft = listWidth + ui::wScale(kLineWidth);
    detailVC()->view()->setFrame({paneLeft, 0, backView_->bounds().size.width - paneLeft, height});
    detailVC()->view()->setNeedsLayout();
    loadCornerRadius();
}

void WNAlbumViewController::loadCornerRadius() {
    if (hasCorner_) return;
    hasCorner_ = true;
    WNViewUtility::wn_addLeftCornerRadius(backView_);
}

void WNAlbumViewController::albumListDidSelectedAlbum(const std::shared_ptr<News>& album) {
    if (!album) return;
    detailVC()->imagesCount = static_cast<long>(album->integerValue("imagesCount"));
    detailVC()->setAlbumId(album->newsIdText());
}

void WNAlbumViewController::shareActionWithAlbum(const std::shared_ptr<News>& album) {
    addShareViewIsFullScreen(false, nullptr);
    auto& panel = *shareViewCtrl();
    panel.setParentViewTitle(std::string("图集详情：") + (album ? album->name() : std::string()));
    panel.setShareInfoType(kShareAlbum);
    const std::string id = album && album->hasNewsId() ? album->newsIdText() : std::string();
    panel.setShareContentId(id);
    WNAnalyticsService::appAlbumShareAlbum(id);
}
