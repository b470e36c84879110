#pragma once
#include <memory>

namespace ui {
class ViewController;
}

// Helpers every controller can use: child embedding, the dark strip behind
// the status bar, and hiding or showing the root tab bar.
class UIViewControllerWNUtility {
public:
    // Adopts the child and puts its view on top of the parent's view, frame untouched.
    static void wn_addChildViewController(ui::ViewController& parent, const std::shared_ptr<ui::ViewController>& child);
    static void wn_loadStatusView(ui::ViewController& controller);
    // Hiding is always immediate; showing animated takes half a second.
    static void wn_tabBarHidden(ui::ViewController& controller, bool hidden, bool animated);

    static constexpr double kTabBarAnimationDuration = 0.5;  // seconds
    static constexpr const char* kStatusColor = "#222e36";
};
