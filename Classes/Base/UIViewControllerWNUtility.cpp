#include "Classes/Base/UIViewControllerWNUtility.h"

#include "platform/ui/Screen.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

void UIViewControllerWNUtility::wn_addChildViewController(ui::ViewController& parent,
                                                          const std::shared_ptr<ui::ViewController>& child) {
    if (!child) return;
    parent.addChildViewController(child);
    parent.view()->addSubview(child->view());
    child->didMoveToParentViewController(&parent);
}

void UIViewControllerWNUtility::wn_loadStatusView(ui::ViewController& controller) {
    auto color = ui::Color::hex(kStatusColor);
    controller.view()->setBackgroundColor(color);
    auto strip = std::make_shared<ui::View>(ui::Rect{0, 0, ui::Screen::main().size().width, 20});
    strip->setBackgroundColor(color);
    controller.view()->addSubview(strip);
}

void UIViewControllerWNUtility::wn_tabBarHidden(ui::ViewController& controller, bool hidden, bool animated) {
    auto* tabs = controller.tabBarController();
    if (!tabs) return;
    // The animation block runs at once; only its completion would be later.
    auto apply = [tabs, hidden] {
        tabs->tabBar().setHidden(hidden);
        tabs->tabBar().layoutSubviews();
    };
    if (hidden || !animated)
        apply();
    else
        ui::View::animate(kTabBarAnimationDuration, apply);
}
