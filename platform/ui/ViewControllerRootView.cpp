#include "platform/ui/ViewControllerRootView.h"

#include "platform/ui/ViewController.h"

namespace ui {

void ViewControllerRootView::layoutSubviews() {
    ViewController* controller = viewController();
    if (controller) controller->viewWillLayoutSubviews();
    View::layoutSubviews();
    // The controller may have let go of this view during its hook.
    if (controller && viewController() == controller) controller->viewDidLayoutSubviews();
}

}  // namespace ui
