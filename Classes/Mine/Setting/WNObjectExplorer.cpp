#include "Classes/Mine/Setting/WNObjectExplorer.h"

#if WN_DEBUG_TOOLS
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

WNObjectExplorer& WNObjectExplorer::sharedManager() {
    static WNObjectExplorer explorer;
    return explorer;
}

void WNObjectExplorer::showExplorer() {
    if (isShowing()) return;
    auto* window = ui::Window::keyWindow();
    if (!window) return;
    auto bar = std::make_shared<ui::Label>(ui::Rect{0, 20, window->bounds().size.width, 44});
    bar->setText(std::string(kName) + (networkDebugging_ ? " · 网络调试" : ""));
    bar->setBackgroundColor(ui::Color::blackColor());
    bar->setTextColor(ui::Color::whiteColor());
    window->addSubview(bar);
    bar_ = bar;
}

bool WNObjectExplorer::isShowing() const {
    auto bar = bar_.lock();
    return bar && bar->superview();
}
#endif
