#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace ui {
class Image;
class Window;
}  // namespace ui

// What the walks share: finding pages and views on screen, tapping a view as
// a finger would, and the first start's panel that covers the tabs.
namespace walk {

// The controller of the type at or under controller, depth first.
template <class T>
T* findController(ui::ViewController* controller) {
    if (!controller) return nullptr;
    if (auto* found = dynamic_cast<T*>(controller)) return found;
    for (auto& child : controller->childViewControllers())
        if (auto* found = findController<T>(child.get())) return found;
    return nullptr;
}

// The first visible view of the type at or under view that passes test.
template <class T, class Test>
std::shared_ptr<T> findView(const std::shared_ptr<ui::View>& view, const Test& test) {
    if (view->isHidden()) return nullptr;
    if (auto found = std::dynamic_pointer_cast<T>(view); found && test(*found)) return found;
    for (auto& subview : view->subviews())
        if (auto found = findView<T>(subview, test)) return found;
    return nullptr;
}

// A touch at the view's centre; false when no view takes it.
bool tapCentre(ui::Window& window, const std::shared_ptr<ui::View>& view);

// Closes the followed-competitions panel the first start opens over the live
// tab, saying so; false when none was open.
bool closeFirstStartPanel(ui::Window& window);

// Taps the tab bar's button of this title; true when its tab is then the
// selected one (index).
bool tapTab(ui::Window& window, const std::string& title, size_t index);

// Asks done every tenth of a second until it holds or timeout seconds have
// passed, then calls then once with the outcome; the timer's id, which the
// caller cancels if it goes first.
uint64_t pollUntil(double timeout, std::function<bool()> done, std::function<void(bool)> then);

// Writes what draw gives as a PNG file, saying where and how many pictures
// it drew as crossed boxes (missing ones); false when nothing was written.
bool writePicture(const std::string& file, const std::function<std::shared_ptr<ui::Image>()>& draw);

// Calls then once no request or picture has been in flight for quiet
// seconds (true), or after timeout seconds (false); the timer's id.
uint64_t whenQuiet(double quiet, double timeout, std::function<void(bool)> then);

}  // namespace walk
