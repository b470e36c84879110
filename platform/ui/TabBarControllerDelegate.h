#pragma once

namespace ui {

class TabBarController;
class ViewController;

// Consulted when the user taps a tab; both methods are optional.
class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController& tabBarController, ViewController& viewController) {
        return true;
    }
    virtual void didSelectViewController(TabBarController& tabBarController, ViewController& viewController) {}
};

}  // namespace ui
