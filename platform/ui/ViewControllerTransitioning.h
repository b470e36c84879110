#pragma once
#include <memory>

#include "platform/ui/Geometry.h"

namespace ui {

class View;
class ViewController;

// Which change of a navigation stack a custom animation is asked for.
enum class NavigationOperation { None = 0, Push = 1, Pop = 2 };

// What a custom transition animation works with: the view the animation
// happens in, the controllers leaving and arriving, and the call that ends
// the transition. The animator puts the arriving controller's view into the
// container itself.
class ViewControllerContextTransitioning {
public:
    virtual ~ViewControllerContextTransitioning() = default;
    virtual std::shared_ptr<View> containerView() const = 0;
    virtual std::shared_ptr<ViewController> fromViewController() const = 0;
    virtual std::shared_ptr<ViewController> toViewController() const = 0;
    // Where the controller's view stands once the transition is over.
    virtual Rect finalFrameForViewController(const ViewController& controller) const = 0;
    // Transitions here are not interactive, so none is ever cancelled.
    virtual bool transitionWasCancelled() const { return false; }
    // Must be called once the animation has ended; later calls do nothing.
    virtual void completeTransition(bool didComplete) = 0;
};

// A custom animation between two controllers, handed out by a navigation
// controller's delegate for one push or pop.
class ViewControllerAnimatedTransitioning {
public:
    virtual ~ViewControllerAnimatedTransitioning() = default;
    virtual double transitionDuration(const ViewControllerContextTransitioning& context) const = 0;
    virtual void animateTransition(const std::shared_ptr<ViewControllerContextTransitioning>& context) = 0;
};

}  // namespace ui
