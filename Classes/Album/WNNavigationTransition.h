#pragma once
#include <memory>

#include "platform/ui/Geometry.h"
#include "platform/ui/ViewControllerTransitioning.h"

namespace ui {
class View;
class ViewController;
}  // namespace ui
class PXDisplayer;
class WNNavigationTransition;

class WNNavigationTransitionDelegate {
public:
    virtual ~WNNavigationTransitionDelegate() = default;
    virtual void navigationTransitionDidComplete(WNNavigationTransition& transition) {}
};

// The animation between the Albums tab and its full-screen browser. The push
// grows a copy of the image on show from its place in the detail pane to the
// whole screen, over a still picture of the tab screen; the pop shrinks it
// back onto the place of the last push, over the picture the browser took
// before that push, and the detail pane then takes the browser back. Either
// one blocks the tab buttons until it has ended.
class WNNavigationTransition : public ui::ViewControllerAnimatedTransitioning,
                               public std::enable_shared_from_this<WNNavigationTransition> {
public:
    static constexpr double kDuration = 0.5;  // seconds

    static std::shared_ptr<WNNavigationTransition> transitionWithOperation(ui::NavigationOperation operation);
    explicit WNNavigationTransition(ui::NavigationOperation operation);

    double duration = kDuration;
    ui::NavigationOperation operation;
    std::shared_ptr<PXDisplayer> displayer;
    std::shared_ptr<ui::View> previousView;
    std::weak_ptr<WNNavigationTransitionDelegate> delegate;

    double transitionDuration(const ui::ViewControllerContextTransitioning& context) const override;
    void animateTransition(const std::shared_ptr<ui::ViewControllerContextTransitioning>& context) override;
    void notifyTransitionDidComplete();

    // Where the carousel stood, in the container's coordinates, at the last
    // push of any browser; each pop shrinks onto it.
    static ui::Rect lastPushFrame();

private:
    void handlePushAnimation(const std::shared_ptr<ui::ViewControllerContextTransitioning>& context);
    void handlePopAnimation(const std::shared_ptr<ui::ViewControllerContextTransitioning>& context);
    // Any other pair of controllers: the arriving view simply takes its place.
    static void placeWithoutAnimation(const std::shared_ptr<ui::ViewControllerContextTransitioning>& context);
    static void allowTabTaps(ui::ViewController& controller);
};
