#include "Classes/Album/WNNavigationTransition.h"

#include "Classes/Album/PXDisplayer.h"
#include "Classes/Album/WNAlbumDetailViewController.h"
#include "Classes/Album/WNAlbumDisplayerController.h"
#include "Classes/Album/WNAlbumSnapshot.h"
#include "Classes/Album/WNAlbumViewController.h"
#include "Classes/Root/WNTabBarController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace {

// One place for the whole process: a pop always shrinks onto the place of
// the last push, whichever browser made it.
ui::Rect gLastPushFrame;

}  // namespace

std::shared_ptr<WNNavigationTransition> WNNavigationTransition::transitionWithOperation(
    ui::NavigationOperation operation) {
    return std::make_shared<WNNavigationTransition>(operation);
}

WNNavigationTransition::WNNavigationTransition(ui::NavigationOperation operation) : operation(operation) {}

ui::Rect WNNavigationTransition::lastPushFrame() { return gLastPushFrame; }

double WNNavigationTransition::transitionDuration(const ui::ViewControllerContextTransitioning&) const {
    return duration;
}

void WNNavigationTransition::animateTransition(const std::shared_ptr<ui::ViewControllerContextTransitioning>& context) {
    if (operation == ui::NavigationOperation::Pop)
        handlePopAnimation(context);
    else if (operation == ui::NavigationOperation::Push)
        handlePushAnimation(context);
    else
        placeWithoutAnimation(context);
}

void WNNavigationTransition::notifyTransitionDidComplete() {
    if (auto target = delegate.lock()) target->navigationTransitionDidComplete(*this);
}

void WNNavigationTransition::allowTabTaps(ui::ViewController& controller) {
    if (auto* tabs = dynamic_cast<WNTabBarController*>(controller.tabBarController())) tabs->setIsAnimate(false);
}

void WNNavigationTransition::placeWithoutAnimation(
    const std::shared_ptr<ui::ViewControllerContextTransitioning>& context) {
    auto to = context->toViewController();
    auto container = context->containerView();
    if (to && container) {
        container->addSubview(to->view());
        to->view()->setFrame(context->finalFrameForViewController(*to));
    }
    context->completeTransition(true);
}

void WNNavigationTransition::handlePushAnimation(
    const std::shared_ptr<ui::ViewControllerContextTransitioning>& context) {
    auto from = context->fromViewController();
    auto browser = std::dynamic_pointer_cast<WNAlbumDisplayerController>(context->toViewController());
    auto container = context->containerView();
    if (!from || !browser || !container || !displayer) return placeWithoutAnimation(context);

    ui::ViewController* tabs = from->tabBarController();
    auto tabPicture = WNAlbumSnapshot::snapshotView(tabs ? *tabs->view() : *from->view());
    auto imagePicture = browser->customSnapshotView();
    auto& browserView = browser->view();
    gLastPushFrame = browserView->convertRectTo(displayer->frame(), container.get());
    imagePicture->setFrame(gLastPushFrame);
    browserView->setHidden(true);
    tabPicture->setFrame(from->view()->frame());
    container->addSubview(browserView);
    container->addSubview(tabPicture);
    container->addSubview(imagePicture);

    auto self = shared_from_this();
    std::weak_ptr<ui::ViewController> weakFrom = from;
    ui::View::animate(
        duration,
        [imagePicture, browserView, context, browser] {
            imagePicture->setFrame(ui::Screen::main().bounds());
            browserView->setFrame(context->finalFrameForViewController(*browser));
        },
        [self, context, browserView, imagePicture, tabPicture, weakFrom](bool) {
            context->completeTransition(!context->transitionWasCancelled());
            browserView->setHidden(false);
            imagePicture->removeFromSuperview();
            tabPicture->removeFromSuperview();
            self->notifyTransitionDidComplete();
            if (auto from = weakFrom.lock()) allowTabTaps(*from);
        });
}

void WNNavigationTransition::handlePopAnimation(
    const std::shared_ptr<ui::ViewControllerContextTransitioning>& context) {
    auto browser = std::dynamic_pointer_cast<WNAlbumDisplayerController>(context->fromViewController());
    auto tab = std::dynamic_pointer_cast<WNAlbumViewController>(context->toViewController());
    auto container = context->containerView();
    if (!browser || !tab || !container) return placeWithoutAnimation(context);

    auto pane = tab->detailVC();
    auto imagePicture = browser->customSnapshotView();
    imagePicture->setFrame(tab->view()->frame());
    container->addSubview(tab->view());
    if (previousView) container->addSubview(previousView);
    container->addSubview(imagePicture);
    auto embedded = pane->displayerVC();
    embedded->view()->setHidden(true);

    auto self = shared_from_this();
    ui::View::animate(
        duration, [imagePicture] { imagePicture->setFrame(gLastPushFrame); },
        [self, context, pane, embedded, imagePicture, tab](bool) {
            context->completeTransition(!context->transitionWasCancelled());
            pane->restoreOriginalLayout();
            embedded->view()->setHidden(false);
            if (self->previousView) self->previousView->removeFromSuperview();
            imagePicture->removeFromSuperview();
            self->notifyTransitionDidComplete();
            allowTabTaps(*tab);
        });
}
