#include "Classes/Album/WNAlbumDetailViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/Album/WNAlbumLook.h"
#include "Classes/Base/UIViewControllerWNUtility.h"
#include "Classes/Base/WNViewController.h"
#include "Classes/Comment/WNCommentReplyTool.h"
#include "Classes/Comment/WNCommentViewController.h"
#include "Classes/Helpers/Paste/WNPasteLabel.h"
#include "Classes/Helpers/Refresh/WNRefreshScrollView.h"
#include "Classes/Helpers/Refresh/WNRefreshViewType.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "NetworkService/API/WNNewsAPI.h"
#include "NetworkService/Model/News.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

constexpr const char* kAlbumCaptionColor = "#54555b";

}  // namespace

WNAlbumDetailViewController::WNAlbumDetailViewController() = default;

WNAlbumDetailViewController::~WNAlbumDetailViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    if (albumDetailAPI_) albumDetailAPI_->stop();
    if (detailScrollView_) detailScrollView_->setRefreshDelegate(nullptr);
}

std::shared_ptr<WNAlbumDetailViewController> WNAlbumDetailViewController::self() {
    return std::static_pointer_cast<WNAlbumDetailViewController>(shared_from_this());
}

// ---- parts, made on first use

const std::shared_ptr<WNAlbumDisplayerController>& WNAlbumDetailViewController::displayerVC() {
    if (!displayerVC_) {
        displayerVC_ = std::make_shared<WNAlbumDisplayerController>();
        displayerVC_->isIndependent = false;
        displayerVC_->isFullScreen = false;
        displayerVC_->delegate = std::shared_ptr<WNAlbumDisplayerControllerDelegate>(self(), this);
    }
    return displayerVC_;
}

const std::shared_ptr<WNNewsAPI>& WNAlbumDetailViewController::albumDetailAPI() {
    if (!albumDetailAPI_) {
        albumDetailAPI_ = WNRequest::createRequestWithDelegate<WNNewsAPI>(
            std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this));
        albumDetailAPI_->setRequestType(WNNewsAPI::kAlbumDetail);
    }
    return albumDetailAPI_;
}

const std::shared_ptr<WNCommentViewController>& WNAlbumDetailViewController::commentVC() {
    if (!commentVC_) {
        commentVC_ = std::make_shared<WNCommentViewController>(ui::wScale(kColumnWidth) - 40, true);
        commentVC_->setDelegate(std::shared_ptr<WNCommentViewDelegate>(self(), this));
    }
    return commentVC_;
}

// ---- life cycle

void WNAlbumDetailViewController::viewDidLoad() {
    WNBaseViewController::viewDidLoad();
    setAutomaticallyAdjustsScrollViewInsets(false);
    auto& page = view();
    page->setBackgroundColor(ui::Color::whiteColor());

    headerTitleLabel_ = std::make_shared<ui::Label>();
    headerTitleLabel_->setFont(ui::Font::boldSystemFont(16));
    headerTitleLabel_->setTextColor(WNAlbumLook::color("#363636"));
    page->addSubview(headerTitleLabel_);
    timeLabel_ = std::make_shared<ui::Label>();
    timeLabel_->setFont(ui::Font::systemFont(12));
    timeLabel_->setTextColor(WNAlbumLook::color("#a2a6b2"));
    page->addSubview(timeLabel_);
    toolView_ = std::make_shared<WNTitleToolView>();
    toolView_->delegate = std::shared_ptr<WNTitleToolViewDelegate>(self(), this);
    page->addSubview(toolView_);

    detailScrollView_ = std::make_shared<WNRefreshScrollView>(ui::Rect{}, false, WNRefreshViewTypeFooter);
    detailScrollView_->showFooter();
    detailScrollView_->setBackgroundColor(ui::Color::whiteColor());
    detailScrollView_->setBounces(true);
    detailScrollView_->setRefreshDelegate(this);
    page->addSubview(detailScrollView_);

    UIViewControllerWNUtility::wn_addChildViewController(*this, displayerVC());
    detailScrollView_->addSubview(displayerVC()->view());

    detailContent_ = std::make_shared<WNPasteLabel>();
    detailContent_->setTextColor(WNAlbumLook::color(kAlbumCaptionColor));
    detailScrollView_->addSubview(detailContent_);
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, kFontChangeNotification, nullptr, [this](const foundation::Notification&) { refreshDetailFont(); });
    refreshDetailFont();

    commentVC()->setShowTipView(detailScrollView_);
    addChildViewController(commentVC());
    detailScrollView_->addSubview(commentVC()->view());
    commentVC()->didMoveToParentViewController(this);

    replyView_ = WNCommentReplyTool::commentReplyToolWithCommentVC(commentVC(), false);
    replyView_->setHidden(true);
    page->addSubview(replyView_);

    maskView_ = std::make_shared<ui::View>();
    maskView_->setBackgroundColor(ui::Color::whiteColor());
    maskView_->setUserInteractionEnabled(false);
    page->addSubview(maskView_);
}

void WNAlbumDetailViewController::viewDidAppear(bool animated) {
    WNBaseViewController::viewDidAppear(animated);
    wn_addNotification();
}

void WNAlbumDetailViewController::viewDidDisappear(bool animated) {
    WNBaseViewController::viewDidDisappear(animated);
    if (albumDetailAPI_) albumDetailAPI_->stop();
    wn_removeNotification();
}

void WNAlbumDetailViewController::networkChanged(long status) {
    if (status != 0 && albumDetailAPI_) albumDetailAPI_->start();
}

// ---- the album

void WNAlbumDetailViewController::setAlbumId(const std::string& albumId) {
    albumId_ = albumId;
    loadViewIfNeeded();
    maskView_->setHidden(false);
    WNViewUtility::wn_showLoading(view());
    albumDetailAPI()->setNewsId(albumId);
    refreshComment();
    albumDetailAPI()->start();
    std::weak_ptr<WNRefreshScrollView> weak = detailScrollView_;
    foundation::dispatchMain([weak] {
        if (auto scroll = weak.lock()) scroll->setContentOffset({0, 0});
    });
}

void WNAlbumDetailViewController::refreshComment() {
    if (replyView_) replyView_->setHidden(true);
    commentVC()->setSourceId("");
    commentVC()->setSourceTitle("");
    commentVC()->setProgrammId("");
    updateLayoutNow();
}

void WNAlbumDetailViewController::albumDidArrive() {
    WNViewUtility::wn_hideLoading(view());
    maskView_->setHidden(true);
    // The request keeps the rows of every album it was asked for; an answer
    // that brought none of this album must not show an earlier one.
    std::shared_ptr<News> shown;
    for (const auto& row : albumDetailAPI_->news())
        if (row->newsIdText() == albumId_) shown = row;
    setAlbum(shown);
}

void WNAlbumDetailViewController::requestCallbackSuccess(WNRequest&) { albumDidArrive(); }

void WNAlbumDetailViewController::requestCallbackFailure(WNRequest&) {
    albumDidArrive();
    if (album_) return;
    commentVC()->refreshComment();
    WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
}

void WNAlbumDetailViewController::setAlbum(std::shared_ptr<News> album) {
    album_ = std::move(album);
    auto& comments = commentVC();
    comments->setSourceId(album_ ? album_->commentId() : std::string());
    comments->setSourceTitle(album_ ? album_->name() : std::string());
    comments->setProgrammId(album_ ? album_->newsIdText() : std::string());
    comments->refreshComment();
    loadViewIfNeeded();
    headerTitleLabel_->setText(album_ ? album_->name() : std::string());
    timeLabel_->setText(album_ ? WNAlbumLook::shownTime(album_->createTime()) : std::string());
    displayerVC()->setNewsInfo(album_);
    updateLayoutNow();
}

// ---- the caption

void WNAlbumDetailViewController::refreshDetailFont() {
    if (!detailContent_) return;
    auto size = WNViewController::readDetailFont();
    detailContent_->setFont(ui::Font::systemFont(size && *size == "large" ? kLargeFont : kSmallFont));
    updateLayoutNow();
}

void WNAlbumDetailViewController::displayerDidChangeContentText(const std::string& text) {
    if (!detailContent_) return;
    detailContent_->setLineSpacing(ui::hScale(4));
    detailContent_->setTextColor(WNAlbumLook::color(kAlbumCaptionColor));
    detailContent_->setText(text);
    refreshDetailFont();
}

void WNAlbumDetailViewController::displayerDidFinishRefreshComment(WNAlbumDisplayerController&) {
    commentVC()->refreshComment();
}

// ---- comments

void WNAlbumDetailViewController::commentViewFinishLoad(double) {
    if (detailScrollView_) detailScrollView_->endFootRefresh();
    updateLayoutNow();
    if (displayerVC_) displayerVC_->refreshComment();
}

void WNAlbumDetailViewController::commentViewCommentCountDidChange(long count) {
    if (toolView_) toolView_->setCommentCount(count);
}

bool WNAlbumDetailViewController::startFooterRefreshToDo(WNRefreshScrollView&) {
    WNCommentViewController::loadMoreBelow(commentVC_, detailScrollView_);
    return true;
}

void WNAlbumDetailViewController::titleToolCommentAction() {
    if (!commentVC_ || !replyView_) return;
    replyView_->setHidden(false);
    updateLayoutNow();
    double y = commentVC_->view()->frame().origin.y;
    if (auto line = commentVC_->topLine()) y = line->convertRectTo(line->bounds(), detailScrollView_.get()).origin.y;
    const double room = detailScrollView_->contentSize().height - detailScrollView_->frame().size.height;
    if (y > 0 && room > 0) detailScrollView_->setContentOffset({0, std::min(y, room)}, true);
}

// ---- the more pop-over

void WNAlbumDetailViewController::titleToolMoreAction(WNTitleToolView& tool) {
    if (auto shown = moreView_.lock()) {
        shown->hideAnimationAfter(0);
        tool.moreView.reset();
        moreView_.reset();
        return;
    }
    if (!album_) return;
    auto more = std::make_shared<WNTitleMoreView>(std::shared_ptr<WNFavouriteRecord>(album_),
                                                  static_cast<int>(News::kCollectAlbum), view());
    more->delegate = std::shared_ptr<WNTitleMoreViewDelegate>(self(), this);
    moreView_ = more;
    tool.moreView = more;
    more->showAnimationSourcePoine(tool.convertPointTo(tool.moreButtonBottom(), view().get()), *view());
}

void WNAlbumDetailViewController::titleMoreViewShareBtnClick() {
    if (delegate) delegate->shareActionWithAlbum(album_);
}

void WNAlbumDetailViewController::titleMoreViewCollectBtnClick(bool collected) {
    displayerVC()->toolView()->collectButton()->setSelected(collected);
}

// ---- the browser's way back

void WNAlbumDetailViewController::restoreOriginalLayout() {
    UIViewControllerWNUtility::wn_addChildViewController(*this, displayerVC());
    detailScrollView_->addSubview(displayerVC()->view());
    updateLayoutNow();
    UIViewControllerWNUtility::wn_tabBarHidden(*this, false, false);
}

// ---- layout (design units: n of 1024 across, n of 768 down)

void WNAlbumDetailViewController::updateLayoutNow() {
    if (!isViewLoaded()) return;
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
}

void WNAlbumDetailViewController::viewDidLayoutSubviews() {
    WNBaseViewController::viewDidLayoutSubviews();
    // The mask comes last in viewDidLoad: before it the parts are not all made.
    if (!maskView_) return;
    const ui::Rect area = view()->bounds();
    const double width = area.size.width, height = area.size.height;
    maskView_->setFrame(area);
    headerTitleLabel_->setFrame(
        {ui::wScale(20), ui::hScale(17), width - ui::wScale(20) - ui::wScale(135.5), ui::hScale(18)});
    const double timeTop = ui::hScale(17) + ui::hScale(18) + ui::hScale(10);
    timeLabel_->setFrame({ui::wScale(20), timeTop, width - ui::wScale(40), ui::hScale(11)});
    const ui::Size toolSize = WNTitleToolView::viewSize();
    toolView_->setFrame({width - toolSize.width, 0, toolSize.width, toolSize.height});

    double bottom = height;
    if (!replyView_->isHidden()) {
        bottom -= ui::hScale(kEntryBarHeight);
        replyView_->setFrame({0, bottom, width, ui::hScale(kEntryBarHeight)});
    }
    const double scrollTop = timeTop + ui::hScale(11) + ui::hScale(20);
    detailScrollView_->setFrame({0, scrollTop, width, std::max(0.0, bottom - scrollTop)});
    layoutColumn();
}

// The browser, 20 under it the caption, 12 under that the comments.
void WNAlbumDetailViewController::layoutColumn() {
    const double width = detailScrollView_->bounds().size.width;
    const double textWidth = ui::wScale(kColumnWidth - 40);
    const double captionTop = ui::hScale(20) + ui::hScale(kImageHeight);
    if (displayerVC_ && displayerVC_->view()->superview() == detailScrollView_.get())
        displayerVC_->view()->setFrame({0, captionTop - ui::hScale(20) - ui::hScale(kImageHeight),
                                        ui::wScale(kColumnWidth), ui::hScale(kImageHeight)});
    const double captionHeight = std::ceil(detailContent_->suitSizeWidthWidth(textWidth).height);
    detailContent_->setFrame({ui::wScale(20), captionTop, width - ui::wScale(40), captionHeight});
    const double commentsTop = captionTop + captionHeight + ui::hScale(12);
    commentVC()->view()->setFrame({ui::wScale(20), commentsTop, textWidth, commentVC()->height()});
    detailScrollView_->setContentSize({width, commentsTop + commentVC()->height()});
}
