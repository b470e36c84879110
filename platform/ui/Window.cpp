#include "platform/ui/Window.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

namespace ui {

namespace {

Window* gKeyWindow = nullptr;

}  // namespace

Window::Window() : Window(screenBounds()) {}

Window::Window(const Rect& frame) : View(frame) { setHidden(true); }

Window::~Window() {
    if (gKeyWindow == this) gKeyWindow = nullptr;
}

Rect Window::screenBounds() { return Screen::main().bounds(); }

Window* Window::keyWindow() { return gKeyWindow; }

void Window::makeKeyWindow() { gKeyWindow = this; }

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (controller == root_) return;
    bool visible = !isHidden();
    if (root_) {
        if (visible) showRoot(false);
        if (root_->isViewLoaded() && root_->view()->superview() == this) root_->view()->removeFromSuperview();
    }
    root_ = std::move(controller);
    if (root_ && visible) {
        installRootView();
        showRoot(true);
    }
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    makeKeyWindow();
    if (!root_ || root_->isOnScreen()) return;
    installRootView();
    showRoot(true);
}

void Window::installRootView() {
    auto& view = root_->view();
    if (view->superview() == this) return;
    view->setFrame(bounds());
    insertSubview(view, 0);
}

void Window::showRoot(bool appearing) {
    auto root = root_;
    if (root->isOnScreen() != appearing) {
        root->beginAppearanceTransition(appearing, false);
        root->endAppearanceTransition();
    }
}

void Window::sendMemoryWarning() {
    if (auto root = root_) root->sendMemoryWarning();
    foundation::NotificationCenter::defaultCenter().post(kUIApplicationDidReceiveMemoryWarningNotification);
}

}  // namespace ui
