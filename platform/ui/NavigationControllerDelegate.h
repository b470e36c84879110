#pragma once
#include <memory>

#include "platform/ui/ViewControllerTransitioning.h"

namespace ui {

class NavigationController;
class ViewController;

// Told when a navigation controller changes the controller it shows. Every
// method is optional.
class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    // Before the new top controller's view is put in place.
    virtual void willShowViewController(NavigationController& navigationController, ViewController& viewController,
                                        bool animated) {}
    // After the transition, once both controllers have their did-calls.
    virtual void didShowViewController(NavigationController& navigationController, ViewController& viewController,
                                       bool animated) {}
    // An animated push or pop runs this animation instead of the standard
    // one; null keeps the standard one.
    virtual std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerForOperation(
        NavigationController& navigationController, NavigationOperation operation, ViewController& from,
        ViewController& to) {
        return nullptr;
    }
};

}  // namespace ui
