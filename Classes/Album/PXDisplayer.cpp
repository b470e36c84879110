#include "Classes/Album/PXDisplayer.h"

#include <cmath>

#include "platform/ui/ImageView.h"
#include "platform/ui/PageControl.h"

std::shared_ptr<PXDisplayer> PXDisplayer::create(const ui::Rect& frame) {
    auto displayer = std::make_shared<PXDisplayer>(frame);
    displayer->scrollView_->setDelegate(displayer.get());
    displayer->scrollView_->dataSource = std::shared_ptr<PXDContentViewDataSource>(displayer, displayer.get());
    displayer->scrollView_->contentDelegate = std::shared_ptr<PXDContentViewDelegate>(displayer, displayer.get());
    return displayer;
}

PXDisplayer::PXDisplayer(const ui::Rect& frame) : ui::View(frame) {
    scrollView_ = std::make_shared<PXDContentView>(bounds());
    scrollView_->setBackgroundColor(ui::Color::clearColor());
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setPagingEnabled(true);
    scrollView_->setScrollsToTop(false);
    addSubview(scrollView_);
    pageControl_ = std::make_shared<ui::PageControl>();
    pageControl_->setFrame({0, 140, 320, 0});
    pageControl_->setUserInteractionEnabled(false);
    addSubview(pageControl_);
}

PXDisplayer::~PXDisplayer() {
    stopAutoMode();
    scrollView_->setDelegate(nullptr);
}

void PXDisplayer::setScrollEnable(bool enabled) { scrollView_->setScrollEnabled(enabled); }

void PXDisplayer::setNeedBounces(bool bounces) { scrollView_->setBounces(bounces); }

void PXDisplayer::setPageControlHidden(bool hidden) {
    pageControlHidden_ = hidden;
    pageControl_->setHidden(hidden || pageCount_ < 2);
}

void PXDisplayer::reloadImages() {
    stopAutoMode();
    auto source = dataSource.lock();
    pageCount_ = source ? std::max(source->numberOfImagesInDisplayer(*this), 0) : 0;
    if (shouldResetPage || currentPage_ >= pageCount_) currentPage_ = 0;
    pageControl_->setNumberOfPages(pageCount_);
    pageControl_->setCurrentPage(currentPage_);
    pageControl_->setHidden(pageControlHidden_ || pageCount_ < 2);
    scrollView_->setCurrentPage(currentPage_);
    scrollView_->setPageCount(pageCount_);
    needSkipUpdate_ = true;
    scrollView_->reloadImages();
    if (auto target = delegate.lock()) target->displayerDidDisplayImageAtIndex(*this, currentPage_);
    startAutoMode();
    needSkipUpdate_ = false;
}

std::shared_ptr<ui::ImageView> PXDisplayer::currentImage() const { return scrollView_->imageAtPage(currentPage_); }

void PXDisplayer::layoutSubviews() {
    ui::View::layoutSubviews();
    if (scrollView_->isDragging()) return;
    needSkipUpdate_ = true;
    scrollView_->setFrame(bounds());
    scrollView_->resetImageFrames();
    needSkipUpdate_ = false;
}

// ---- automatic switch

void PXDisplayer::startAutoMode() {
    stopAutoMode();
    // The switch runs only while the carousel is on screen and has somewhere to go.
    if (!shouldAutoSwitch || pageCount_ < 2 || !window()) return;
    std::weak_ptr<ui::View> weak = weak_from_this();
    autoTimer_ = foundation::RunLoop::main().every(timeInterval, [weak] {
        if (auto self = std::static_pointer_cast<PXDisplayer>(weak.lock())) self->switchImageView();
    });
    state_ = kScheduled;
}

void PXDisplayer::stopAutoMode() {
    if (autoTimer_) foundation::RunLoop::main().cancel(autoTimer_);
    autoTimer_ = 0;
    state_ = kStopped;
}

void PXDisplayer::didMoveToWindow() {
    ui::View::didMoveToWindow();
    if (window())
        startAutoMode();
    else
        stopAutoMode();
}

void PXDisplayer::switchImageView() {
    double width = scrollView_->frame().size.width;
    double x = currentPage_ + 1 >= pageCount_ ? 0 : width * (currentPage_ + 1);
    scrollView_->setContentOffset({x, 0}, true);
}

// ---- page tracking

void PXDisplayer::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (pageCount_ < 2 || needSkipUpdate_) return;
    double width = scrollView.frame().size.width;
    if (width <= 0) return;
    float ratio = static_cast<float>(scrollView.contentOffset().x / width);
    bool forward = scrollView.contentOffset().x > width * currentPage_;
    int candidate = static_cast<int>(forward ? std::floor(ratio) : std::ceil(ratio));
    if (candidate == currentPage_) return;
    if (candidate >= pageCount_) candidate = 0;
    if (candidate < 0) candidate = pageCount_ - 1;
    currentPage_ = candidate;
    pageControl_->setCurrentPage(candidate);
    if (auto target = delegate.lock()) target->displayerDidDisplayImageAtIndex(*this, candidate);
}

void PXDisplayer::contentViewLoadImage(PXDContentView&, ui::ImageView& imageView, int page) {
    if (auto source = dataSource.lock()) source->displayerLoadImage(*this, imageView, page);
}

void PXDisplayer::contentViewDidSelectedImageAtPage(PXDContentView&, int page) {
    if (auto target = delegate.lock()) target->displayerDidSelectedImageAtIndex(*this, page);
}
