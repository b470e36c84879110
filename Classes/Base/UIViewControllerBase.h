#pragma once
#include <memory>

namespace ui {
class View;
class ViewController;
}  // namespace ui

// The default content area every controller can have: the part of the
// screen right of the 90w-wide left tab bar and below the 20-point status bar.
class UIViewControllerBase {
public:
    // Made (not added to any view) and kept with the controller on first use.
    static std::shared_ptr<ui::View> contentView(ui::ViewController& controller);
    // A null view is ignored: the stored one stays.
    static void setContentView(ui::ViewController& controller, std::shared_ptr<ui::View> view);
};
