#pragma once

namespace ui {

class NavigationController;
class ViewController;

// Told when a navigation controller changes the controller it shows. Both
// methods are optional.
class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    // Before the new top controller's view is put in place.
    virtual void willShowViewController(NavigationController& navigationController, ViewController& viewController,
                                        bool animated) {}
    // After the transition, once both controllers have their did-calls.
    virtual void didShowViewController(NavigationController& navigationController, ViewController& viewController,
                                       bool animated) {}
};

}  // namespace ui
