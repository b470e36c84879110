#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/NavigationControllerDelegate.h"
#include "platform/ui/ViewController.h"

namespace ui {

class GestureRecognizer;
class NavigationBar;

// A stack of controllers of which only the top one is shown. Pushing and
// popping send the outgoing controller will/did disappear and the incoming
// one will/did appear (outgoing will, incoming will, outgoing did, incoming
// did) while the navigation controller is on screen; an animated change ends
// after kTransitionDuration, or when the delegate's custom animation says
// so. The stack's controllers are its children.
class NavigationController : public ViewController {
public:
    NavigationController();
    explicit NavigationController(std::shared_ptr<ViewController> rootViewController);
    ~NavigationController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    // Replaces the stack; the new top is shown as a push would show it.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    std::shared_ptr<ViewController> topViewController() const;
    // What the user sees: the top controller, or what it presents.
    std::shared_ptr<ViewController> visibleViewController() const;

    // Ignored for a controller that is already in a stack or has a parent.
    void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    // Returns the popped controller, or null when only the root is left.
    std::shared_ptr<ViewController> popViewController(bool animated);
    // Returns the popped controllers, lowest first.
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    // Empty when the controller is not in the stack.
    std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* controller, bool animated);

    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    NavigationBar& navigationBar();
    // The edge swipe that pops; pages may disable it or give it a delegate.
    const std::shared_ptr<GestureRecognizer>& interactivePopGestureRecognizer();

    // Not owned.
    NavigationControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(NavigationControllerDelegate* delegate) { delegate_ = delegate; }

    bool isInTransition() const { return transition_ != nullptr; }

    void loadView() override;

protected:
    std::vector<ViewController*> childrenShownInView() const override;

private:
    struct Transition;
    class CustomContext;
    void show(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to, bool animated,
              std::function<void()> after, NavigationOperation operation = NavigationOperation::None);
    std::shared_ptr<ViewControllerAnimatedTransitioning> customAnimator(const std::shared_ptr<ViewController>& from,
                                                                        const std::shared_ptr<ViewController>& to,
                                                                        NavigationOperation operation) const;
    void runCustomTransition(std::shared_ptr<ViewControllerAnimatedTransitioning> animator);
    void finishTransition();
    void adopt(const std::shared_ptr<ViewController>& controller);
    void release(const std::shared_ptr<ViewController>& controller);
    std::vector<std::shared_ptr<ViewController>> popTo(size_t keep, bool animated);
    void installTopView();
    void placeViews();
    void updateBarItems();

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<GestureRecognizer> popGesture_;
    bool barHidden_ = false;
    NavigationControllerDelegate* delegate_ = nullptr;
    std::unique_ptr<Transition> transition_;
};

}  // namespace ui
