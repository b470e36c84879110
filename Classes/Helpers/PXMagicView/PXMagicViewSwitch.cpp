// Page changes of the paging container: taps on titles, programmatic
// switches, the tracking of the paged scroll and the appearance calls that
// pages get on the way.
#include <cmath>
#include <cstdlib>

#include "Classes/Helpers/PXMagicView/PXCategoryBar.h"
#include "Classes/Helpers/PXMagicView/PXContentView.h"
#include "Classes/Helpers/PXMagicView/PXExtensionProtocal.h"
#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewDelegate.h"
#include "platform/ui/ViewController.h"

double PXMagicView::pageWidth() const { return contentView_->frame().size.width; }

// ---- taps and programmatic switches

void PXMagicView::categoryBarDidSelectedItemAtIndex(PXCategoryBar&, size_t index) {
    if (!switchEnabled_) return;
    auto keep = weak_from_this().lock();
    if (delegate_) delegate_->magicViewDidSelectedItemAtIndex(*this, index);
    if (index == categoryBar_->currentIndex()) return;
    resetCategoryItemColor();
    switchEvent_ = PXSwitchEventClick;
    if (switchAnimated_)
        switchAnimated(static_cast<long>(index));
    else
        switchWithoutAnimation(static_cast<long>(index));
}

void PXMagicView::switchToPage(size_t page, bool animated) {
    if (static_cast<long>(page) == currentIndex_ || page >= catNames_.size()) return;
    contentView_->setCurrentIndex(page);
    switchEvent_ = PXSwitchEventScroll;
    if (animated)
        switchAnimated(static_cast<long>(page));
    else
        switchWithoutAnimation(static_cast<long>(page));
}

// An adjacent switch sends will-calls now and did-calls when the animation
// ends. A switch over two pages or more announces the target at once and
// animates only the last page width.
void PXMagicView::switchAnimated(long index) {
    if (index < 0 || index >= static_cast<long>(catNames_.size())) return;
    long from = currentIndex_;
    if (std::labs(from - index) < 2) {
        subviewWillDisappeare(from);
        subviewWillAppeare(index);
        // Announced here, so the scroll tracking during the animation does
        // not take the switch for a drag that turned back.
        nextIndex_ = index;
    } else {
        jumpNextTo(index, from);
    }
    currentIndex_ = index;
    previousIndex_ = from;
    categoryBar_->setCurrentIndex(index);
    std::weak_ptr<ui::View> weak = weak_from_this();
    ui::View::animate(
        kSwitchDuration,
        [this, index] {
            categoryBar_->updateSelectedItem();
            updateCategoryBar();
            contentView_->setContentOffset({pageWidth() * index, contentView_->contentOffset().y});
        },
        [weak, this, index, from](bool) {
            if (weak.lock()) finishAnimatedSwitch(index, from);
        });
}

void PXMagicView::jumpNextTo(long index, long from) {
    needSkipUpdate_ = true;
    isViewWillAppeare_ = true;
    displayPageHasChanged(index, from);
    subviewWillAppeareWithIndex(index);
    subviewDidDisappeare(from);
    if (host_) host_->setCurrentViewController(nullptr);
    long neighbour = from < index ? index - 1 : index + 1;
    contentView_->setContentOffset({pageWidth() * neighbour, contentView_->contentOffset().y});
    isViewWillAppeare_ = false;
}

void PXMagicView::finishAnimatedSwitch(long index, long from) {
    // The target page exists by now unless no layout ran (the container is
    // off screen); without it the host would be left with no current page.
    contentView_->creatViewControllerWithIndex(index);
    displayPageHasChanged(index, from);
    if (std::labs(from - index) < 2 && from != currentIndex_) subviewDidDisappeare(from);
    if (index == currentIndex_) subviewDidAppeare(index);
    needSkipUpdate_ = false;
}

void PXMagicView::switchWithoutAnimation(long index) {
    if (index < 0 || index >= static_cast<long>(catNames_.size())) return;
    contentView_->creatViewControllerWithIndex(currentIndex_);
    contentView_->creatViewControllerWithIndex(index);
    subviewWillAppeareWithIndex(index);
    contentView_->setContentOffset({pageWidth() * index, contentView_->contentOffset().y});
    categoryBar_->setCurrentIndex(index);
    updateCategoryBar();
}

// ---- the paged scroll

void PXMagicView::scrollViewDidScroll(ui::ScrollView&) {
    if (needSkipUpdate_ || frame().isEmpty() || pageWidth() <= 0) return;
    auto keep = weak_from_this().lock();
    double x = contentView_->contentOffset().x;
    double width = pageWidth();
    long from = currentIndex_;
    float ratio = static_cast<float>(x) / static_cast<float>(width);
    bool movingRight = x > width * from;
    long settled = static_cast<long>(movingRight ? std::floor(ratio) : std::ceil(ratio));
    long incoming = static_cast<long>(movingRight ? (x + width - 0.1) / width : x / width);
    if (settled != from && !needSkipUpdate_) {
        switchEvent_ = PXSwitchEventScroll;
        setCurrentIndex(settled);
        if (switchStyle_ == PXSwitchStyleJump)
            updateCategoryBarWhenUserScrolled();
        else if (switchStyle_ == PXSwitchStyleDefault)
            updateItemStateForDefaultStyle();
    }
    if (nextIndex_ != incoming) isViewWillAppeare_ = false;
    if (settled != incoming && !isViewWillAppeare_) {
        isViewWillAppeare_ = true;
        subviewWillAppeareWithIndex(movingRight ? settled + 1 : settled - 1);
    }
    correctTurnedBackDrag(incoming);
    if (!needSkipUpdate_ && switchStyle_ == PXSwitchStyleDefault) graduallyChangeColor();
}

// The user turned back before the page changed: the page that was about to
// appear leaves again and the current page comes back.
void PXMagicView::correctTurnedBackDrag(long incoming) {
    if (incoming != currentIndex_ || nextIndex_ == incoming) return;
    subviewWillDisappeare(nextIndex_);
    subviewWillAppeare(currentIndex_);
    subviewDidDisappeare(nextIndex_);
    subviewDidAppeare(currentIndex_);
    nextIndex_ = currentIndex_;
}

void PXMagicView::scrollViewWillBeginDragging(ui::ScrollView&) { isViewWillAppeare_ = false; }

void PXMagicView::scrollViewDidEndDecelerating(ui::ScrollView&) {
    if (switchEvent_ == PXSwitchEventClick) {
        contentView_->setContentOffset({pageWidth() * currentIndex_, contentView_->contentOffset().y}, true);
    }
    if (switchStyle_ != PXSwitchStyleDefault || isPanValid_) return;
    ui::View::animate(kSwitchDuration, [this] { updateCategoryBar(); });
}

// ---- current page

void PXMagicView::setCurrentIndex(long index) {
    if (index < 0) return;
    long old = currentIndex_;
    previousIndex_ = old;
    currentIndex_ = index;
    displayPageHasChanged(index, old);
    subviewDidDisappeare(old);
    subviewDidAppeare(index);
}

std::shared_ptr<ui::ViewController> PXMagicView::pageForLookup(long index) {
    return contentView_->viewControllerWithIndex(index, !needSkipUpdate_);
}

void PXMagicView::displayPageHasChanged(long index, long disIndex) {
    if (index >= 0) categoryBar_->setCurrentIndex(static_cast<size_t>(index));
    auto page = pageForLookup(index);
    auto previous = pageForLookup(disIndex);
    if (page && host_) {
        host_->setCurrentPage(static_cast<size_t>(index));
        host_->setCurrentViewController(page);
    }
    if (!delegate_) return;
    if (previous) delegate_->magicViewViewControllerDidDisappeare(*this, *previous, disIndex);
    if (page) delegate_->magicViewViewControllerDidAppeare(*this, *page, index);
}

// ---- appearance calls to pages

void PXMagicView::subviewWillAppeareWithIndex(long index) {
    if (index == nextIndex_) return;
    if (contentView_->isDragging() && std::labs(nextIndex_ - index) > 1) {
        subviewWillDisappeare(nextIndex_);
        subviewDidDisappeare(nextIndex_);
    }
    subviewWillDisappeare(currentIndex_);
    subviewWillAppeare(index);
    nextIndex_ = index;
}

void PXMagicView::subviewWillAppeare(long index) {
    if (!forwardsAppearanceToPages()) return;
    if (auto page = contentView_->creatViewControllerWithIndex(index)) page->beginAppearanceTransition(true, true);
}

void PXMagicView::subviewDidAppeare(long index) {
    if (!forwardsAppearanceToPages()) return;
    if (auto page = contentView_->viewControllerWithIndex(index)) page->endAppearanceTransition();
}

void PXMagicView::subviewWillDisappeare(long index) {
    if (!forwardsAppearanceToPages()) return;
    if (auto page = contentView_->viewControllerWithIndex(index)) page->beginAppearanceTransition(false, true);
}

void PXMagicView::subviewDidDisappeare(long index) {
    if (!forwardsAppearanceToPages()) return;
    if (auto page = contentView_->viewControllerWithIndex(index)) page->endAppearanceTransition();
}
