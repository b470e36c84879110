#include "analytics/KJNavigationControllerDelegateProxy.h"

void KJNavigationControllerDelegateProxy::willShowViewController(ui::NavigationController& navigationController,
                                                                 ui::ViewController& viewController, bool animated) {
    analyticsDelegate_.willShowViewController(navigationController, viewController, animated);
    if (originalDelegate_) originalDelegate_->willShowViewController(navigationController, viewController, animated);
}

void KJNavigationControllerDelegateProxy::didShowViewController(ui::NavigationController& navigationController,
                                                                ui::ViewController& viewController, bool animated) {
    analyticsDelegate_.didShowViewController(navigationController, viewController, animated);
    if (originalDelegate_) originalDelegate_->didShowViewController(navigationController, viewController, animated);
}
