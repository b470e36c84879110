#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ViewControllerRootView.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

// The bar sits below the status bar.
constexpr double kStatusBarHeight = 20;

bool contains(const std::vector<std::shared_ptr<ViewController>>& list, const ViewController* controller) {
    return std::any_of(list.begin(), list.end(), [controller](auto& c) { return c.get() == controller; });
}

}  // namespace

struct NavigationController::Transition {
    std::shared_ptr<ViewController> from;
    std::shared_ptr<ViewController> to;
    bool animated = false;
    // The controllers get appearance calls (the navigation controller is on screen).
    bool visible = false;
    std::function<void()> after;
    foundation::RunLoop::TimerId timer = 0;
    // A custom animation runs the transition instead of the timer.
    std::shared_ptr<ViewControllerAnimatedTransitioning> animator;
    std::shared_ptr<CustomContext> context;
};

// The context a custom animation gets: the navigation controller's view is
// the container. Completing it finishes the transition it belongs to and
// nothing else, so a late call after a newer transition does no harm.
class NavigationController::CustomContext : public ViewControllerContextTransitioning {
public:
    CustomContext(NavigationController& owner, std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to)
        : owner_(std::static_pointer_cast<NavigationController>(owner.shared_from_this())),
          from_(std::move(from)),
          to_(std::move(to)) {}

    std::shared_ptr<View> containerView() const override {
        auto owner = owner_.lock();
        return owner ? owner->viewIfLoaded() : nullptr;
    }
    std::shared_ptr<ViewController> fromViewController() const override { return from_; }
    std::shared_ptr<ViewController> toViewController() const override { return to_; }
    Rect finalFrameForViewController(const ViewController& controller) const override {
        auto container = containerView();
        return container && &controller == to_.get() ? container->bounds() : Rect{};
    }
    void completeTransition(bool) override {
        if (completed_) return;
        completed_ = true;
        auto owner = owner_.lock();
        if (!owner || !owner->transition_ || owner->transition_->context.get() != this) return;
        owner->finishTransition();
        owner->installTopView();
    }

private:
    std::weak_ptr<NavigationController> owner_;
    std::shared_ptr<ViewController> from_;
    std::shared_ptr<ViewController> to_;
    bool completed_ = false;
};

NavigationController::NavigationController() = default;

NavigationController::NavigationController(std::shared_ptr<ViewController> rootViewController) {
    if (!rootViewController) return;
    stack_.push_back(rootViewController);
    adopt(rootViewController);
    updateBarItems();
    rootViewController->didMoveToParentViewController(this);
}

NavigationController::~NavigationController() {
    if (transition_ && transition_->timer) foundation::RunLoop::main().cancel(transition_->timer);
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    auto top = topViewController();
    if (!top) return nullptr;
    auto presented = top->presentedViewController();
    return presented ? presented : top;
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool animated) {
    if (!controller || controller.get() == this || controller->parentViewController() ||
        controller->presentingViewController() || contains(stack_, controller.get())) {
        return;
    }
    auto from = topViewController();
    stack_.push_back(controller);
    adopt(controller);
    std::weak_ptr<ViewController> weak = controller;
    show(
        from, controller, animated,
        [this, weak] {
            auto pushed = weak.lock();
            if (pushed && pushed->parentViewController() == this) pushed->didMoveToParentViewController(this);
        },
        NavigationOperation::Push);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    auto popped = popTo(stack_.size() - 1, animated);
    return popped.empty() ? nullptr : popped.back();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    return popTo(1, animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* controller,
                                                                                       bool animated) {
    auto it = std::find_if(stack_.begin(), stack_.end(), [controller](auto& c) { return c.get() == controller; });
    if (it == stack_.end()) return {};
    return popTo(static_cast<size_t>(it - stack_.begin()) + 1, animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popTo(size_t keep, bool animated) {
    if (keep < 1 || stack_.size() <= keep) return {};
    auto from = topViewController();
    std::vector<std::shared_ptr<ViewController>> popped(stack_.begin() + static_cast<long>(keep), stack_.end());
    stack_.resize(keep);
    for (auto& controller : popped) controller->willMoveToParentViewController(nullptr);
    show(
        from, topViewController(), animated,
        [this, popped] {
            for (auto& controller : popped) release(controller);
        },
        NavigationOperation::Pop);
    return popped;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    controllers.erase(std::remove(controllers.begin(), controllers.end(), nullptr), controllers.end());
    auto from = topViewController();
    std::vector<std::shared_ptr<ViewController>> added, removed;
    for (auto& c : controllers) {
        if (!contains(stack_, c.get())) added.push_back(c);
    }
    for (auto& c : stack_) {
        if (!contains(controllers, c.get())) removed.push_back(c);
    }
    for (auto& c : removed) c->willMoveToParentViewController(nullptr);
    for (auto& c : added) {
        if (c->parentViewController()) c->removeFromParentViewController();
        adopt(c);
    }
    stack_ = std::move(controllers);
    show(from, topViewController(), animated, [this, added, removed] {
        for (auto& c : removed) release(c);
        for (auto& c : added) {
            if (c->parentViewController() == this) c->didMoveToParentViewController(this);
        }
    });
}

void NavigationController::adopt(const std::shared_ptr<ViewController>& controller) {
    controller->willMoveToParentViewController(this);
    attachChild(controller);
}

void NavigationController::release(const std::shared_ptr<ViewController>& controller) {
    if (controller->parentViewController() != this) return;
    detachChild(controller.get());
    controller->didMoveToParentViewController(nullptr);
}

// ---- transitions

void NavigationController::show(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                                bool animated, std::function<void()> after, NavigationOperation operation) {
    if (transition_) finishTransition();
    bool visible = appearanceState() == AppearanceState::Appeared;
    animated = animated && visible && View::areAnimationsEnabled();
    if (to && to != from && delegate_) delegate_->willShowViewController(*this, *to, animated);
    auto animator = animated ? customAnimator(from, to, operation) : nullptr;
    transition_ =
        std::make_unique<Transition>(Transition{from, to, animated, visible, std::move(after), 0, nullptr, nullptr});
    // A custom animation places the arriving view itself, starting from
    // where that view stands now.
    if (!animator) installTopView();
    updateBarItems();
    if (visible && from != to) {
        if (from) from->beginAppearanceTransition(false, animated);
        if (to) to->beginAppearanceTransition(true, animated);
    }
    if (!animated) {
        finishTransition();
        return;
    }
    if (animator) {
        runCustomTransition(std::move(animator));
        return;
    }
    std::weak_ptr<ViewController> weak = weak_from_this();
    transition_->timer = foundation::RunLoop::main().after(kTransitionDuration, [weak] {
        if (auto self = weak.lock()) static_cast<NavigationController*>(self.get())->finishTransition();
    });
}

std::shared_ptr<ViewControllerAnimatedTransitioning> NavigationController::customAnimator(
    const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
    NavigationOperation operation) const {
    if (!delegate_ || operation == NavigationOperation::None || !from || !to || from == to || !isViewLoaded())
        return nullptr;
    return delegate_->animationControllerForOperation(*const_cast<NavigationController*>(this), operation, *from, *to);
}

void NavigationController::runCustomTransition(std::shared_ptr<ViewControllerAnimatedTransitioning> animator) {
    auto context = std::make_shared<CustomContext>(*this, transition_->from, transition_->to);
    transition_->animator = animator;
    transition_->context = context;
    animator->animateTransition(context);
}

void NavigationController::finishTransition() {
    auto t = std::move(transition_);
    if (!t) return;
    if (t->timer) foundation::RunLoop::main().cancel(t->timer);
    auto keep = weak_from_this().lock();
    bool changed = t->from != t->to;
    if (changed && t->from && t->from->isViewLoaded() && t->from->view()->superview() == viewIfLoaded().get()) {
        t->from->view()->removeFromSuperview();
    }
    if (t->visible && changed) {
        if (t->from) t->from->endAppearanceTransition();
        if (t->to) t->to->endAppearanceTransition();
    }
    if (t->after) t->after();
    if (changed && t->to && delegate_) delegate_->didShowViewController(*this, *t->to, t->animated);
}

std::vector<ViewController*> NavigationController::childrenShownInView() const {
    auto top = topViewController();
    if (transition_ || !top || !top->isViewLoaded() || !isViewLoaded()) return {};
    if (!top->view()->isDescendantOf(viewIfLoaded().get())) return {};
    return {top.get()};
}

// ---- views

void NavigationController::loadView() {
    setView(make<ViewControllerRootView>(Window::screenBounds()));
    auto& root = viewIfLoaded();
    navigationBar();
    root->addSubview(bar_);
    if (popGesture_) root->addGestureRecognizer(popGesture_);
    installTopView();
}

void NavigationController::installTopView() {
    auto top = topViewController();
    if (!isViewLoaded() || !top) return;
    auto& root = viewIfLoaded();
    auto& view = top->view();
    if (view->superview() != root.get()) {
        view->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        root->insertSubviewBelow(view, bar_.get());
    }
    placeViews();
}

void NavigationController::placeViews() {
    auto& root = viewIfLoaded();
    if (!root) return;
    Rect bounds = root->bounds();
    navigationBar().setFrame({0, kStatusBarHeight, bounds.size.width, NavigationBar::kHeight});
    auto top = topViewController();
    if (top && top->isViewLoaded()) top->view()->setFrame(bounds);
}

NavigationBar& NavigationController::navigationBar() {
    if (!bar_) {
        bar_ = make<NavigationBar>();
        bar_->setAutoresizingMask(Autoresizing::FlexibleWidth);
        bar_->setHidden(barHidden_);
        bar_->setBackAction([this] { popViewController(true); });
    }
    return *bar_;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    barHidden_ = hidden;
    navigationBar().setHidden(hidden);
}

void NavigationController::updateBarItems() {
    std::vector<std::shared_ptr<NavigationItem>> items;
    for (auto& c : stack_) items.push_back(c->navigationItemPointer());
    navigationBar().setItems(std::move(items));
}

const std::shared_ptr<GestureRecognizer>& NavigationController::interactivePopGestureRecognizer() {
    if (!popGesture_) {
        popGesture_ = std::make_shared<GestureRecognizer>([this](GestureRecognizer& g) {
            if (g.state() == GestureState::Ended && stack_.size() > 1) popViewController(true);
        });
        if (isViewLoaded()) viewIfLoaded()->addGestureRecognizer(popGesture_);
    }
    return popGesture_;
}

}  // namespace ui
