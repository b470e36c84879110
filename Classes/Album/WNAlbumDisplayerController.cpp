#include "Classes/Album/WNAlbumDisplayerController.h"

#include "Classes/Album/WNAlbumLook.h"
#include "Classes/Album/WNAlbumSnapshot.h"
#include "Classes/Base/UIViewControllerWNUtility.h"
#include "Classes/Helpers/Paste/WNPasteLabel.h"
#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/Views/WNCommentButton.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Root/WNTabBarController.h"
#include "Classes/Share/WNShareViewController.h"
#include "NetworkService/API/WNNewsAPI.h"
#include "NetworkService/Model/AlbumInfo.h"
#include "NetworkService/Model/News.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Screen.h"

namespace {

constexpr const char* kAlbumEmbeddedMask = "ig_pic_mask";
constexpr const char* kAlbumFullScreenMask = "ig_pic_mask2";

}  // namespace

WNAlbumDisplayerController::WNAlbumDisplayerController() { isFullScreen = true; }

WNAlbumDisplayerController::~WNAlbumDisplayerController() {
    if (albumAPI_) albumAPI_->stop();
    setNavigationDelegate(nullptr);
    // Alerts outlive the page on screen; they must not call back into it.
    for (const auto& alert : ui::AlertView::visibleAlerts())
        if (alert->delegate() == this) alert->setDelegate(nullptr);
    if (toolView_) toolView_->actionDelegate = nullptr;
}

std::shared_ptr<WNAlbumDisplayerController> WNAlbumDisplayerController::self() {
    return std::static_pointer_cast<WNAlbumDisplayerController>(shared_from_this());
}

// ---- content

void WNAlbumDisplayerController::setAlbumId(const std::string& albumId) {
    albumId_ = albumId;
    albumAPI()->setNewsId(albumId);
}

const std::shared_ptr<WNNewsAPI>& WNAlbumDisplayerController::albumAPI() {
    if (!albumAPI_) {
        albumAPI_ = WNRequest::createRequestWithDelegate<WNNewsAPI>(
            std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this));
        albumAPI_->setRequestType(WNNewsAPI::kAlbumDetail);
    }
    return albumAPI_;
}

void WNAlbumDisplayerController::setNewsInfo(std::shared_ptr<News> album) {
    newsInfo_ = std::move(album);
    imageList_ = newsInfo_ ? newsInfo_->albumImages() : std::vector<std::shared_ptr<AlbumInfo>>{};
    toolView()->setAlbum(newsInfo_);
    titleNameLabel()->setText(newsInfo_ ? newsInfo_->name() : std::string());
    timeLabel()->setText(newsInfo_ ? WNAlbumLook::shownTime(newsInfo_->createTime()) : std::string());
    commentVC()->setNewsInfo(newsInfo_);
    // Before the view has loaded the carousel waits: viewDidLoad reloads it.
    if (isViewLoaded()) displayer()->reloadImages();
    updateContentText();
    showFailedIfNeeded();
}

void WNAlbumDisplayerController::refreshComment() {
    if (!isFullScreen) commentVC()->refreshComment();
}

void WNAlbumDisplayerController::requestCallbackSuccess(WNRequest&) {
    auto rows = albumAPI_ ? albumAPI_->news() : std::vector<std::shared_ptr<News>>{};
    // An answer without the album leaves the album on show as it is.
    if (!rows.empty())
        setNewsInfo(rows.back());
    else if (!newsInfo_)
        setNewsInfo(nullptr);
}

void WNAlbumDisplayerController::requestCallbackFailure(WNRequest& request) {
    requestCallbackSuccess(request);
    if (!newsInfo_) WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
    showFailedIfNeeded();
}

void WNAlbumDisplayerController::showFailedIfNeeded() { failedView()->setHidden(!imageList_.empty()); }

std::shared_ptr<ui::View> WNAlbumDisplayerController::customSnapshotView() {
    auto snapshot = std::make_shared<ui::View>(displayer()->bounds());
    snapshot->setBackgroundColor(ui::Color::blackColor());
    auto picture = std::make_shared<ui::ImageView>();
    picture->setFrame(snapshot->bounds());
    picture->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    if (auto current = displayer()->currentImage()) {
        picture->setImage(current->image());
        picture->setContentMode(current->contentMode());
        picture->setBackgroundColor(current->backgroundColor());
    }
    snapshot->addSubview(picture);
    return snapshot;
}

// ---- the carousel

int WNAlbumDisplayerController::numberOfImagesInDisplayer(PXDisplayer&) { return static_cast<int>(imageList_.size()); }

void WNAlbumDisplayerController::displayerLoadImage(PXDisplayer&, ui::ImageView& imageView, int index) {
    if (index < 0 || static_cast<size_t>(index) >= imageList_.size()) return;
    const auto& info = imageList_[static_cast<size_t>(index)];
    imageView.setBackgroundColor(ui::Color::whiteColor());
    imageView.setContentMode(ui::ContentMode::ScaleAspectFit);
    auto view = std::static_pointer_cast<ui::ImageView>(imageView.shared_from_this());
    std::weak_ptr<ui::ImageView> weak = view;
    UIImageViewWNWebCache::wn_setImageWithURL(view, WNUtitiesMethod::regularImagePath(info->image(), kSizeComponent),
                                              ui::Image::named(kPlaceholderImage),
                                              [weak](const std::shared_ptr<ui::Image>&, const std::string& error,
                                                     ImageLoader::CacheType, const std::string&) {
                                                  // A loaded picture sits on black; the placeholder stays on white.
                                                  if (auto shown = weak.lock(); shown && error.empty())
                                                      shown->setBackgroundColor(ui::Color::blackColor());
                                              });
}

void WNAlbumDisplayerController::displayerDidDisplayImageAtIndex(PXDisplayer&, int) {
    updateContentText();
    updatePageLabelInfo();
}

void WNAlbumDisplayerController::displayerDidSelectedImageAtIndex(PXDisplayer&, int) {
    if (imageList_.empty()) return;
    if (isDisplaying_)
        hideCommentAnimation();
    else
        updateDisplayerMode();
}

void WNAlbumDisplayerController::updateContentText() {
    const int page = displayer_ ? displayer_->currentPage() : 0;
    std::string text;
    if (page >= 0 && static_cast<size_t>(page) < imageList_.size())
        text = imageList_[static_cast<size_t>(page)]->desc();
    auto& label = contentLabel();
    label->setFont(ui::Font::systemFont(15));
    label->setLineSpacing(ui::hScale(9));
    label->setTextColor(WNAlbumLook::color("#ffffff"));
    label->setText(text);
    if (auto target = delegate.lock()) target->displayerDidChangeContentText(text);
}

void WNAlbumDisplayerController::updatePageLabelInfo() {
    const int page = displayer_ ? displayer_->currentPage() : 0;
    const std::string number = std::to_string(page + 1);
    ui::TextAttributes accent, rest;
    accent.color = WNAlbumLook::color(kPageColor);
    rest.color = WNAlbumLook::color("#ffffff");
    ui::AttributedString text(number, accent);
    text.append("/" + std::to_string(imageList_.size()), rest);
    pageLabel()->setAttributedText(text);
}

// ---- tool bar and comment panel

void WNAlbumDisplayerController::commentAction() {
    showCommentAnimation();
    WNAnalyticsService::appCommentClick();
}

void WNAlbumDisplayerController::shareAction() {
    addShareViewIsFullScreen(true, nullptr);
    auto& panel = *shareViewCtrl();
    panel.setParentViewTitle(std::string("图集详情：") + (newsInfo_ ? newsInfo_->name() : std::string()));
    panel.setShareInfoType(kShareAlbum);
    const std::string id = newsInfo_ && newsInfo_->hasNewsId() ? newsInfo_->newsIdText() : std::string();
    panel.setShareContentId(id);
    WNAnalyticsService::appAlbumShareAlbum(id);
}

void WNAlbumDisplayerController::commentPageDidFinishRefresh(WNAlbumCommentController&) {
    if (!isFullScreen) return;
    if (auto target = delegate.lock()) target->displayerDidFinishRefreshComment(*this);
}

void WNAlbumDisplayerController::commentPageCommentCountDidChange(WNAlbumCommentController&, long count) {
    if (toolView_) toolView_->commentButton()->setCommentCount(count);
}

// ---- switching between embedded and full screen

void WNAlbumDisplayerController::updateDisplayerMode() {
    auto* tabs = dynamic_cast<WNTabBarController*>(tabBarController());
    auto* navigation = navigationController();
    if (!navigation) return;
    if (tabs) tabs->setIsAnimate(true);
    if (navigation->topViewController().get() == this) {
        isFullScreen = false;
        maskView()->setImage(ui::Image::named(kAlbumEmbeddedMask));
        navigation->popViewController(true);
        if (tabs) tabs->setIsAnimate(false);
    } else {
        isFullScreen = true;
        UIViewControllerWNUtility::wn_tabBarHidden(*this, true, false);
        setNavigationDelegate(navigation);
        maskView()->setImage(ui::Image::named(kAlbumFullScreenMask));
        snapshotView_ = WNAlbumSnapshot::snapshotView(tabs ? *tabs->view() : *navigation->view());
        ui::View* formerSuperview = view()->superview();
        // The controller leaves the pane for the pushed page; its view stays
        // where it is until the transition picks it up.
        auto keep = self();
        removeFromParentViewController();
        navigation->pushViewController(keep, true);
        if (formerSuperview) formerSuperview->setNeedsLayout();
        WNAnalyticsService::appAlbumPicClick(newsInfo_ ? newsInfo_->newsIdText() : std::string());
    }
    updateAlbumState();
}

void WNAlbumDisplayerController::setNavigationDelegate(ui::NavigationController* navigation) {
    if (auto former = std::static_pointer_cast<ui::NavigationController>(delegatedNavigation_.lock()))
        if (former->delegate() == this) former->setDelegate(nullptr);
    delegatedNavigation_.reset();
    if (!navigation) return;
    navigation->setDelegate(this);
    delegatedNavigation_ = navigation->weak_from_this();
}

std::shared_ptr<ui::ViewControllerAnimatedTransitioning> WNAlbumDisplayerController::animationControllerForOperation(
    ui::NavigationController&, ui::NavigationOperation operation, ui::ViewController&, ui::ViewController&) {
    auto transition = WNNavigationTransition::transitionWithOperation(operation);
    transition->previousView = snapshotView_;
    transition->displayer = displayer();
    transition->delegate = std::shared_ptr<WNNavigationTransitionDelegate>(shared_from_this(), this);
    return transition;
}

void WNAlbumDisplayerController::didShowViewController(ui::NavigationController& navigation, ui::ViewController&,
                                                       bool) {
    if (navigation.topViewController().get() != this) setNavigationDelegate(nullptr);
}

void WNAlbumDisplayerController::navigationTransitionDidComplete(WNNavigationTransition&) {
    isDisplaying_ = false;
    maskView()->setAlpha(0);
    toolView()->setAlpha(0);
    pageLabel()->setAlpha(0);
    updateLayoutNow();
    std::shared_ptr<ui::View> background = backgroundView();
    std::shared_ptr<ui::View> mask = maskView();
    std::shared_ptr<ui::View> page = pageLabel();
    std::shared_ptr<ui::View> tool = toolView();
    ui::View::animate(kAnimationDuration, [background, mask, tool, page] {
        background->setAlpha(0);
        mask->setAlpha(1);
        tool->setAlpha(1);
        page->setAlpha(1);
    });
}

void WNAlbumDisplayerController::updateAlbumState() {
    const bool hidden = !isFullScreen;
    contentLabel()->setHidden(hidden);
    titleNameLabel()->setHidden(hidden);
    timeLabel()->setHidden(hidden);
    toolView()->setHidden(hidden);
}

// ---- life cycle

void WNAlbumDisplayerController::viewDidLoad() {
    WNBaseSharedViewController::viewDidLoad();
    auto& page = view();
    for (std::shared_ptr<ui::View> part :
         {std::shared_ptr<ui::View>(displayer()), std::shared_ptr<ui::View>(failedView()),
          std::shared_ptr<ui::View>(maskView()), std::shared_ptr<ui::View>(titleNameLabel()),
          std::shared_ptr<ui::View>(timeLabel()), std::shared_ptr<ui::View>(contentLabel()),
          std::shared_ptr<ui::View>(pageLabel()), std::shared_ptr<ui::View>(toolView()), backgroundView()})
        page->addSubview(part);
    UIViewControllerWNUtility::wn_addChildViewController(*this, commentVC());
    addGestureRecognizers();
    setAutomaticallyAdjustsScrollViewInsets(false);
    page->setBackgroundColor(ui::Color::whiteColor());
    updateAlbumState();
    displayer()->reloadImages();
    page->setNeedsLayout();
}

void WNAlbumDisplayerController::viewWillAppear(bool animated) {
    WNBaseSharedViewController::viewWillAppear(animated);
    if (!newsInfo_ && albumAPI_) {
        albumAPI_->start();
        if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(true);
    }
    UIViewControllerWNUtility::wn_tabBarHidden(*this, true, false);
}

void WNAlbumDisplayerController::viewDidAppear(bool animated) {
    WNBaseSharedViewController::viewDidAppear(animated);
    wn_addNotification();
    auto* navigation = navigationController();
    if (!isIndependent && navigation && navigation->topViewController().get() == this)
        setNavigationDelegate(navigation);
}

void WNAlbumDisplayerController::viewWillDisappear(bool animated) {
    WNBaseSharedViewController::viewWillDisappear(animated);
    wn_removeNotification();
}

void WNAlbumDisplayerController::viewDidDisappear(bool animated) {
    WNBaseSharedViewController::viewDidDisappear(animated);
    wn_removeNotification();
    if (albumAPI_) albumAPI_->stop();
}

void WNAlbumDisplayerController::networkChanged(long status) {
    if (status != 0 && albumAPI_) albumAPI_->start();
}

void WNAlbumDisplayerController::appDidReceiveNotification(const foundation::Notification&) {
    if (auto* navigation = navigationController(); navigation && navigation->delegate() == this)
        setNavigationDelegate(nullptr);
}

// ---- views

const std::shared_ptr<PXDisplayer>& WNAlbumDisplayerController::displayer() {
    if (!displayer_) {
        displayer_ = PXDisplayer::create();
        displayer_->setBackgroundColor(ui::Color::blackColor());
        displayer_->pageControl()->setPageIndicatorTintColor(ui::Color::lightGrayColor());
        displayer_->pageControl()->setCurrentPageIndicatorTintColor(ui::Color::redColor());
        displayer_->setPageControlHidden(true);
        displayer_->shouldAutoSwitch = false;
        displayer_->setNeedBounces(false);
        displayer_->timeInterval = 3.0;
        displayer_->dataSource = std::shared_ptr<PXDisplayerDataSource>(shared_from_this(), this);
        displayer_->delegate = std::shared_ptr<PXDisplayerDelegate>(shared_from_this(), this);
    }
    return displayer_;
}

const std::shared_ptr<ui::Label>& WNAlbumDisplayerController::titleNameLabel() {
    if (!titleNameLabel_) {
        titleNameLabel_ = std::make_shared<ui::Label>();
        titleNameLabel_->setTextColor(WNAlbumLook::color("#ffffff"));
        titleNameLabel_->setFont(ui::Font::boldSystemFont(24));
        titleNameLabel_->setHidden(true);
    }
    return titleNameLabel_;
}

const std::shared_ptr<ui::Label>& WNAlbumDisplayerController::timeLabel() {
    if (!timeLabel_) {
        timeLabel_ = std::make_shared<ui::Label>();
        timeLabel_->setTextColor(WNAlbumLook::color("#ffffff"));
        timeLabel_->setAlpha(0.35);
        timeLabel_->setFont(ui::Font::systemFont(12));
        timeLabel_->setHidden(true);
    }
    return timeLabel_;
}

const std::shared_ptr<WNPasteLabel>& WNAlbumDisplayerController::contentLabel() {
    if (!contentLabel_) {
        contentLabel_ = std::make_shared<WNPasteLabel>();
        contentLabel_->setBackgroundColor(ui::Color::clearColor());
        contentLabel_->setTextContainerInset({});
        contentLabel_->setEditable(false);
        contentLabel_->setHidden(true);
    }
    return contentLabel_;
}

const std::shared_ptr<ui::ImageView>& WNAlbumDisplayerController::maskView() {
    if (!maskView_) maskView_ = std::make_shared<ui::ImageView>(ui::Image::named(kAlbumEmbeddedMask));
    return maskView_;
}

const std::shared_ptr<ui::Label>& WNAlbumDisplayerController::pageLabel() {
    if (!pageLabel_) {
        pageLabel_ = std::make_shared<ui::Label>();
        pageLabel_->setTextAlignment(ui::TextAlignment::Center);
        pageLabel_->setFont(ui::Font::systemFont(15));
    }
    return pageLabel_;
}

const std::shared_ptr<WNAlbumImagesToolView>& WNAlbumDisplayerController::toolView() {
    if (!toolView_) {
        toolView_ = std::make_shared<WNAlbumImagesToolView>();
        toolView_->setHidden(true);
        toolView_->actionDelegate = this;
    }
    return toolView_;
}

const std::shared_ptr<WNAlbumCommentController>& WNAlbumDisplayerController::commentVC() {
    if (!commentVC_) {
        commentVC_ = std::make_shared<WNAlbumCommentController>();
        commentVC_->setDelegate(std::shared_ptr<WNAlbumCommentControllerDelegate>(shared_from_this(), this));
    }
    return commentVC_;
}

const std::shared_ptr<ui::View>& WNAlbumDisplayerController::backgroundView() {
    if (!backgroundView_) {
        backgroundView_ = std::make_shared<ui::View>();
        backgroundView_->setBackgroundColor(WNAlbumLook::color("#000000", 0.45));
        backgroundView_->setUserInteractionEnabled(false);
        backgroundView_->setAlpha(0);
    }
    return backgroundView_;
}

const std::shared_ptr<ui::ImageView>& WNAlbumDisplayerController::failedView() {
    if (!failedView_) {
        failedView_ = std::make_shared<ui::ImageView>(ui::Image::named(kPlaceholderImage));
        failedView_->setContentMode(ui::ContentMode::ScaleAspectFit);
        failedView_->setBackgroundColor(ui::Color::whiteColor());
        failedView_->setUserInteractionEnabled(false);
        failedView_->setHidden(true);
    }
    return failedView_;
}

// ---- layout (design units: n of 1024 across, n of 768 down)

void WNAlbumDisplayerController::updateLayoutNow() {
    if (!isViewLoaded()) return;
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
}

void WNAlbumDisplayerController::viewDidLayoutSubviews() {
    WNBaseSharedViewController::viewDidLayoutSubviews();
    const ui::Rect area = view()->bounds();
    const double width = area.size.width, height = area.size.height;
    displayer()->setFrame(area);
    displayer()->pageControl()->setCenter({width / 2, height - 20});
    failedView()->setFrame(area);
    backgroundView()->setFrame(area);

    const double textHeight = ui::Screen::main().size().width > 1030 ? 107 : 97;
    const double textLeft = ui::wScale(221);
    const double textTop = height - ui::hScale(90) - textHeight;
    contentLabel()->setFrame({textLeft, textTop, width - ui::wScale(225) - textLeft, textHeight});
    const double timeLeft = textLeft + ui::wScale(4);
    const double timeTop = textTop - ui::hScale(21) - ui::hScale(12);
    timeLabel()->setFrame({timeLeft, timeTop, width - ui::wScale(225) - timeLeft, ui::hScale(12)});
    titleNameLabel()->setFrame(
        {timeLeft, timeTop - ui::hScale(18) - ui::hScale(24), timeLabel()->frame().size.width, ui::hScale(24)});

    const double maskTop = isFullScreen ? textTop : height - ui::hScale(97);
    maskView()->setFrame({0, maskTop, width, height - maskTop});
    const ui::Size pageSize{ui::wScale(100), ui::hScale(15)};
    const double pageBottom = height - ui::hScale(isFullScreen ? 29 : 14);
    pageLabel()->setFrame(
        {(width - pageSize.width) / 2, pageBottom - pageSize.height, pageSize.width, pageSize.height});
    const ui::Size toolSize{ui::wScale(210), ui::hScale(40)};
    toolView()->setFrame({width - ui::wScale(69) - toolSize.width,
                          pageBottom - pageSize.height / 2 - toolSize.height / 2, toolSize.width, toolSize.height});

    const double panelWidth = ui::wScale(kPanelWidth);
    commentVC()->view()->setFrame({isDisplaying_ ? width - panelWidth : width, 0, panelWidth, height});
}
