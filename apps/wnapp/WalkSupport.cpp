#include "apps/wnapp/WalkSupport.h"

#include <iostream>

#include "Classes/Live/WNLiveViewController.h"
#include "Classes/Mine/WNSubscribeViewController.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

namespace walk {

bool tapCentre(ui::Window& window, const std::shared_ptr<ui::View>& view) {
    ui::Rect frame = view->convertRectTo(view->bounds(), &window);
    return ui::TouchSimulator(window.shared_from_this()).tap({frame.midX(), frame.midY()});
}

bool closeFirstStartPanel(ui::Window& window) {
    auto* live = findController<WNLiveViewController>(window.rootViewController().get());
    auto panel = live ? std::dynamic_pointer_cast<WNSubscribeViewController>(live->presentedViewController()) : nullptr;
    if (!panel) return false;
    panel->closePanel();
    std::cout << "live tab: closed the followed-competitions panel of the first start" << std::endl;
    return true;
}

}  // namespace walk
