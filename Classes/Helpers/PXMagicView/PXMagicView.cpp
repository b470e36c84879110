#include "Classes/Helpers/PXMagicView/PXMagicView.h"

#include "Classes/Helpers/PXMagicView/PXCategoryBar.h"
#include "Classes/Helpers/PXMagicView/PXContentView.h"
#include "Classes/Helpers/PXMagicView/PXExtensionProtocal.h"
#include "Classes/Helpers/PXMagicView/PXMagicReuseProtocal.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewController.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewDataSource.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewDelegate.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

namespace {

// Seconds after an orientation change before a container outside a
// PXMagicViewController asks for another layout.
constexpr double kOrientationRelayoutDelay = 0.005;

std::shared_ptr<ui::View> makePlainView(unsigned autoresizing) {
    auto view = ui::make<ui::View>();
    view->setBackgroundColor(ui::Color::clearColor());
    view->setAutoresizingMask(autoresizing);
    return view;
}

}  // namespace

PXMagicView::PXMagicView(const ui::Rect& frame) : ui::View(frame) {
    buildViewTree();
    updateFrameForSubviews();
    orientationToken_ = foundation::NotificationCenter::defaultCenter().addObserver(
        ui::kUIApplicationDidChangeStatusBarOrientationNotification, nullptr,
        [this](const foundation::Notification&) { statusBarOrientationChanged(); });
}

PXMagicView::~PXMagicView() {
    foundation::NotificationCenter::defaultCenter().removeObserver(orientationToken_);
    contentView_->setDelegate(nullptr);
    contentView_->setDataSource(nullptr);
    categoryBar_->setDatasource(nullptr);
    categoryBar_->setCatDelegate(nullptr);
}

void PXMagicView::buildViewTree() {
    headerView_ = makePlainView(ui::Autoresizing::FlexibleWidth);
    headerView_->setHidden(true);
    headerHidden_ = true;
    addSubview(headerView_);

    navigationView_ = makePlainView(ui::Autoresizing::FlexibleWidth);
    navigationView_->setClipsToBounds(true);
    addSubview(navigationView_);

    separatorLine_ = makePlainView(ui::Autoresizing::FlexibleWidth);
    separatorLine_->setBackgroundColor({188 / 255.0, 188 / 255.0, 188 / 255.0, 1});
    navigationView_->addSubview(separatorLine_);

    categoryBar_ = ui::make<PXCategoryBar>();
    categoryBar_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    categoryBar_->setShowsHorizontalScrollIndicator(false);
    categoryBar_->setScrollsToTop(false);
    categoryBar_->setCatDelegate(this);
    categoryBar_->setDatasource(this);
    navigationView_->addSubview(categoryBar_);

    sliderView_ = ui::make<ui::View>(ui::Rect{0, 0, 0, sliderHeight_});
    sliderView_->setBackgroundColor({194 / 255.0, 39 / 255.0, 39 / 255.0, 1});
    categoryBar_->addSubview(sliderView_);

    contentView_ = ui::make<PXContentView>();
    contentView_->setShowsHorizontalScrollIndicator(false);
    contentView_->setShowsVerticalScrollIndicator(false);
    contentView_->setPagingEnabled(true);
    contentView_->setScrollsToTop(false);
    contentView_->setBounces(false);
    contentView_->setDelegate(this);
    contentView_->setDataSource(this);
    addSubview(contentView_);
}

// ---- links

void PXMagicView::setDelegate(PXMagicViewDelegate* delegate) {
    delegate_ = delegate;
    if (magicViewController_) return;
    auto* controller = dynamic_cast<ui::ViewController*>(delegate);
    if (controller && dynamic_cast<PXExtensionProtocal*>(controller)) setMagicViewController(controller);
}

void PXMagicView::setMagicViewController(ui::ViewController* controller) {
    auto* host = dynamic_cast<PXExtensionProtocal*>(controller);
    magicViewController_ = host ? controller : nullptr;
    host_ = host;
    if (!host) return;
    if (!host->magicView()) {
        if (auto self = std::dynamic_pointer_cast<PXMagicView>(weak_from_this().lock())) host->setMagicView(self);
    }
    shouldManualForwardAppearanceMethods_ = !controller->shouldAutomaticallyForwardAppearanceMethods();
}

bool PXMagicView::forwardsAppearanceToPages() const {
    if (!shouldManualForwardAppearanceMethods_ || !host_) return false;
    // A host still sliding in counts as shown: its did-appear ends only the
    // page its will-appear began, so a page switched to meanwhile would
    // otherwise never hear that it is on screen.
    bool appearing = magicViewController_ && magicViewController_->appearanceState() == ui::AppearanceState::Appearing;
    return host_->magicHasAppeared() || appearing;
}

// ---- setters that reach the parts

void PXMagicView::setLayoutStyle(PXLayoutStyle style) {
    layoutStyle_ = style;
    categoryBar_->setLayoutStyle(style);
}

void PXMagicView::setAutoResizing(bool on) {
    autoResizing_ = on;
    categoryBar_->setAutoResizing(on);
}

void PXMagicView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    contentView_->setScrollEnabled(enabled);
}

void PXMagicView::setNaviScrollEnabled(bool enabled) {
    naviScrollEnabled_ = enabled;
    categoryBar_->setScrollEnabled(enabled);
}

void PXMagicView::setSwitchEnabled(bool enabled) {
    switchEnabled_ = enabled;
    categoryBar_->setScrollEnabled(enabled);
    setScrollEnabled(enabled);
}

void PXMagicView::setNeedBounces(bool bounces) {
    needBounces_ = bounces;
    contentView_->setBounces(bounces);
}

void PXMagicView::setNeedExtendedBottom(bool extended) {
    needExtendedBottom_ = extended;
    updateFrameForSubviews();
}

void PXMagicView::setDependStatusBar(bool depend, bool animated) {
    dependStatusBar_ = depend;
    updateFramesWithAnimated(animated);
}

void PXMagicView::setHideSlider(bool hide) {
    hideSlider_ = hide;
    sliderView_->setHidden(hide);
}

void PXMagicView::setHideSeparator(bool hide) {
    hideSeparator_ = hide;
    separatorLine_->setHidden(hide);
}

void PXMagicView::setHeaderHidden(bool hidden) {
    headerHidden_ = hidden;
    headerView_->setHidden(hidden);
    updateFrameForSubviews();
}

void PXMagicView::setHeaderHidden(bool hidden, bool animated) {
    headerView_->setHidden(false);
    headerHidden_ = hidden;
    updateFramesWithAnimated(animated);
}

void PXMagicView::setNavigationColor(const ui::Color& color) {
    navigationColor_ = color;
    navigationView_->setBackgroundColor(color);
}

void PXMagicView::setSeparatorColor(const ui::Color& color) {
    separatorColor_ = color;
    separatorLine_->setBackgroundColor(color);
}

void PXMagicView::setSliderColor(const ui::Color& color) {
    sliderColor_ = color;
    sliderView_->setBackgroundColor(color);
}

void PXMagicView::setNaviHeight(double height) {
    naviHeight_ = height;
    updateFrameForSubviews();
}

void PXMagicView::setItemWidth(double width) {
    itemWidth_ = width;
    categoryBar_->setItemWidth(width);
}

void PXMagicView::setItemBorder(double border) {
    itemBorder_ = border;
    categoryBar_->setItemBorder(border);
}

void PXMagicView::setNavigationInset(const ui::EdgeInsets& inset) {
    navigationInset_ = inset;
    categoryBar_->setNavigationInset(inset);
}

void PXMagicView::setLeftHeaderView(std::shared_ptr<ui::View> view) {
    leftHeaderView_ = std::move(view);
    if (!leftHeaderView_) return;
    navigationView_->addSubview(leftHeaderView_);
    navigationView_->bringSubviewToFront(separatorLine_.get());
    navigationView_->bringSubviewToFront(categoryBar_.get());
    leftHeaderView_->setAutoresizingMask(ui::Autoresizing::FlexibleRightMargin);
    updateFrameForSubviews();
}

void PXMagicView::setRightHeaderView(std::shared_ptr<ui::View> view) {
    rightHeaderView_ = std::move(view);
    if (!rightHeaderView_) return;
    navigationView_->addSubview(rightHeaderView_);
    navigationView_->bringSubviewToFront(separatorLine_.get());
    navigationView_->bringSubviewToFront(categoryBar_.get());
    rightHeaderView_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleTopMargin);
    updateFrameForSubviews();
}

// ---- layout

void PXMagicView::updateFrameForSubviews() {
    ui::Size size = frame().size;
    double statusBar = dependStatusBar_ ? kStatusBarHeight : 0;
    headerView_->setFrame({0, headerHidden_ ? -headerHeight_ : statusBar, size.width, headerHeight_});
    double naviY = headerHidden_ ? 0 : headerView_->frame().maxY();
    navigationView_->setFrame({0, naviY, size.width, statusBar + naviHeight_});
    double naviBottom = navigationView_->frame().size.height;
    separatorLine_->setFrame({0, naviBottom - separatorHeight_, size.width, separatorHeight_});
    placeCategoryBar(statusBar);
    placeSlider();
    placeContentView();
    placeHeaderViews(statusBar);
}

void PXMagicView::placeCategoryBar(double statusBar) {
    double left = leftHeaderView_ ? leftHeaderView_->frame().size.width : 0;
    double right = rightHeaderView_ ? rightHeaderView_->frame().size.width : 0;
    ui::Rect barFrame{left, statusBar, frame().size.width - left - right, naviHeight_};
    if (barFrame == categoryBar_->frame()) return;
    categoryBar_->setFrame(barFrame);
    categoryBar_->resetFrames();
}

void PXMagicView::placeSlider() {
    ui::Rect slider = sliderView_->frame();
    slider.origin.y = naviHeight_ - sliderHeight_ + sliderOffset_;
    if (sliderWidth_ == 0) slider.size.width = itemFrame(currentIndex_).size.width;
    slider.size.height = sliderHeight_;
    sliderView_->setFrame(slider);
}

void PXMagicView::placeContentView() {
    needSkipUpdate_ = true;
    double y = navigationView_->frame().maxY();
    double height = frame().size.height - y + (needExtendedBottom_ ? kExtendedBottom : 0);
    ui::Rect pages{0, y, frame().size.width, height};
    if (pages != contentView_->frame()) {
        contentView_->setFrame(pages);
        contentView_->resetFrames();
    }
    needSkipUpdate_ = false;
}

void PXMagicView::placeHeaderViews(double statusBar) {
    double lift = dependStatusBar_ ? 10 : 0;
    double naviHeight = navigationView_->frame().size.height;
    if (leftHeaderView_) {
        ui::Rect own = leftHeaderView_->bounds();
        double y = (naviHeight_ + statusBar - naviHeight) / 2 + lift;
        leftHeaderView_->setFrame({own.origin.x, y, own.size.width, naviHeight});
    }
    if (rightHeaderView_) {
        ui::Size own = rightHeaderView_->bounds().size;
        double y = (naviHeight_ + statusBar - own.height) / 2 + lift;
        rightHeaderView_->setFrame({navigationView_->frame().size.width - own.width, y, own.width, own.height});
    }
}

void PXMagicView::updateFramesWithAnimated(bool animated) {
    std::weak_ptr<ui::View> weak = weak_from_this();
    ui::View::animate(
        animated ? kHeaderDuration : 0, [this] { updateFrameForSubviews(); },
        [weak, this](bool) {
            if (weak.lock()) headerView_->setHidden(headerHidden_);
        });
}

void PXMagicView::layoutSubviews() {
    ui::View::layoutSubviews();
    if (categoryBar_->isDragging()) return;
    updateFrameForSubviews();
    if (sliderView_->frame().isEmpty()) updateCategoryBar();
}

void PXMagicView::statusBarOrientationChanged() {
    needSkipUpdate_ = true;
    updateFrameForSubviews();
    updateCategoryBar();
    needSkipUpdate_ = false;
    if (dynamic_cast<PXMagicViewController*>(magicViewController_)) return;
    std::weak_ptr<ui::View> weak = weak_from_this();
    foundation::RunLoop::main().after(kOrientationRelayoutDelay, [weak] {
        if (auto self = weak.lock()) self->setNeedsLayout();
    });
}

// ---- reload and supply

void PXMagicView::reloadData() {
    auto keep = weak_from_this().lock();
    auto current = viewControllerWithIndex(currentIndex_);
    if (current && delegate_) delegate_->magicViewViewControllerDidDisappeare(*this, *current, currentIndex_);
    subviewWillDisappeare(currentIndex_);
    subviewDidDisappeare(currentIndex_);
    if (dataSource_) {
        catNames_ = dataSource_->categoryNamesForMagicView(*this);
        categoryBar_->setCatNames(catNames_);
    }
    if (currentIndex_ >= static_cast<long>(catNames_.size())) resetIndexesForReload();
    switchEvent_ = PXSwitchEventLoad;
    contentView_->setPageCount(catNames_.size());
    contentView_->reloadData();
    categoryBar_->reloadData();
    updateCategoryBar();
    setNeedsLayout();
    layoutIfNeeded();
}

void PXMagicView::resetIndexesForReload() {
    currentIndex_ = nextIndex_ = previousIndex_ = 0;
    categoryBar_->setCurrentIndex(0);
    contentView_->setCurrentIndex(0);
    if (!host_) return;
    host_->setCurrentViewController(nullptr);
    host_->setCurrentPage(0);
}

void PXMagicView::updateCategoryNames() {
    if (dataSource_) catNames_ = dataSource_->categoryNamesForMagicView(*this);
    categoryBar_->setCatNames(catNames_);
    categoryBar_->reloadData();
    if (!contentView_->isDragging()) updateCategoryBar();
}

std::shared_ptr<ui::ViewController> PXMagicView::contentViewViewControllerForIndex(PXContentView&, size_t index) {
    if (!dataSource_) return nullptr;
    auto keep = weak_from_this().lock();
    auto page = dataSource_->magicViewViewControllerForIndex(*this, index);
    if (!page) return nullptr;
    if (magicViewController_ && page->parentViewController() != magicViewController_) {
        magicViewController_->addChildViewController(page);
        contentView_->addSubview(page->view());
        page->didMoveToParentViewController(magicViewController_);
    }
    if (static_cast<long>(index) != currentIndex_ || switchEvent_ != PXSwitchEventLoad) return page;
    if (host_) host_->setCurrentViewController(page);
    if (delegate_) delegate_->magicViewViewControllerDidAppeare(*this, *page, index);
    if (shouldManualForwardAppearanceMethods_) {
        page->beginAppearanceTransition(true, true);
        page->endAppearanceTransition();
    }
    return page;
}

// ---- lookups

std::vector<std::shared_ptr<ui::ViewController>> PXMagicView::viewControllers() const {
    return contentView_->visibleList();
}

std::shared_ptr<ui::Button> PXMagicView::dequeueReusableCatItemWithIdentifier(const std::string& identifier) {
    return categoryBar_->dequeueReusableCatItemWithIdentifier(identifier);
}

std::shared_ptr<ui::ViewController> PXMagicView::dequeueReusableViewControllerWithIdentifier(
    const std::string& identifier) {
    auto page = contentView_->dequeueReusableViewControllerWithIdentifier(identifier);
    if (auto* reusable = dynamic_cast<PXMagicReuseProtocal*>(page.get())) reusable->magicPrepareForReuse();
    return page;
}

std::shared_ptr<ui::Button> PXMagicView::categoryItemWithIndex(size_t index) const {
    return categoryBar_->itemWithIndex(index);
}

std::shared_ptr<ui::ViewController> PXMagicView::viewControllerWithIndex(size_t index) const {
    return contentView_->viewControllerWithIndex(static_cast<long>(index));
}
