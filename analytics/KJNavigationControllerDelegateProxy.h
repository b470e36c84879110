#pragma once
#include "platform/ui/NavigationControllerDelegate.h"

// Stands as a navigation controller's delegate for the analytics registry:
// every call goes first to the registry, then to the delegate the controller
// had before, which keeps working as if nothing stood between.
class KJNavigationControllerDelegateProxy : public ui::NavigationControllerDelegate {
public:
    explicit KJNavigationControllerDelegateProxy(ui::NavigationControllerDelegate& analyticsDelegate)
        : analyticsDelegate_(analyticsDelegate) {}

    // Not owned: the controller's owner keeps its delegate alive, as before.
    ui::NavigationControllerDelegate* originalDelegate() const { return originalDelegate_; }
    void setOriginalDelegate(ui::NavigationControllerDelegate* delegate) { originalDelegate_ = delegate; }

    void willShowViewController(ui::NavigationController& navigationController, ui::ViewController& viewController,
                                bool animated) override;
    void didShowViewController(ui::NavigationController& navigationController, ui::ViewController& viewController,
                               bool animated) override;

private:
    ui::NavigationControllerDelegate& analyticsDelegate_;
    ui::NavigationControllerDelegate* originalDelegate_ = nullptr;
};
