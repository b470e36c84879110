#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui {

class ViewController;

// The root of a view tree that is on screen. Its root controller's view
// fills it, and the root controller gets its appearance calls when the
// window becomes visible. Presented controllers' views are laid over it.
// A new window is hidden until makeKeyAndVisible.
class Window : public View {
public:
    // A window the size of the screen.
    Window();
    explicit Window(const Rect& frame);
    ~Window() override;

    Window* asWindow() override { return this; }

    const std::shared_ptr<ViewController>& rootViewController() const { return root_; }
    // On a visible window the old root disappears and the new one appears.
    void setRootViewController(std::shared_ptr<ViewController> controller);

    // Shows the window, makes it the key window and shows its root controller.
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const { return keyWindow() == this; }
    // The window that HUDs and alerts go on; null before any is made key.
    static Window* keyWindow();

    // Tells every controller of this window (children and presented ones
    // too) of a memory warning, then posts the application's memory-warning
    // notification.
    void sendMemoryWarning();

    // The screen's bounds in points, for windows and default root views.
    static Rect screenBounds();

private:
    void installRootView();
    void showRoot(bool appearing);

    std::shared_ptr<ViewController> root_;
};

}  // namespace ui
