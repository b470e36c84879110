#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/ViewControllerRootView.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

bool hidesPresenter(ModalPresentationStyle style) {
    return style == ModalPresentationStyle::FullScreen || style == ModalPresentationStyle::CurrentContext;
}

ViewController::AppearanceHook& installedAppearanceHook() {
    static ViewController::AppearanceHook hook;
    return hook;
}

}  // namespace

ViewController::ViewController() = default;

ViewController::~ViewController() {
    for (auto& child : children_) child->parent_ = nullptr;
    if (presented_) presented_->presenting_ = nullptr;
    if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
}

// ---- the view

const std::shared_ptr<View>& ViewController::view() {
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        loadView();
        if (!view_) setView(make<ViewControllerRootView>(Window::screenBounds()));
        loadingView_ = false;
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
    view_ = std::move(view);
    if (view_) view_->setViewController(this);
}

void ViewController::loadView() { setView(make<ViewControllerRootView>(Window::screenBounds())); }

// ---- appearance

bool ViewController::isOnScreen() const {
    return appearanceState_ == AppearanceState::Appearing || appearanceState_ == AppearanceState::Appeared;
}

bool ViewController::needsAppearanceTransition(bool appearing) const { return appearing != isOnScreen(); }

void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
    auto keep = weak_from_this().lock();
    transitionAnimated_ = animated;
    // Cleared before the will-call: a child that joins from inside it (a
    // container placing its page as it appears) must still get its did-call.
    forwarded_.clear();
    if (isAppearing) {
        loadViewIfNeeded();
        appearanceState_ = AppearanceState::Appearing;
        viewWillAppear(animated);
        runAppearanceHook(AppearanceMethod::WillAppear, animated);
    } else {
        appearanceState_ = AppearanceState::Disappearing;
        viewWillDisappear(animated);
        runAppearanceHook(AppearanceMethod::WillDisappear, animated);
    }
    if (!shouldAutomaticallyForwardAppearanceMethods()) return;
    for (ViewController* child : childrenShownInView()) {
        if (!child->needsAppearanceTransition(isAppearing)) continue;
        forwarded_.push_back(child->weak_from_this());
        child->beginAppearanceTransition(isAppearing, animated);
    }
}

void ViewController::endAppearanceTransition() {
    auto keep = weak_from_this().lock();
    if (appearanceState_ == AppearanceState::Appearing) {
        appearanceState_ = AppearanceState::Appeared;
        viewDidAppear(transitionAnimated_);
        runAppearanceHook(AppearanceMethod::DidAppear, transitionAnimated_);
    } else if (appearanceState_ == AppearanceState::Disappearing) {
        appearanceState_ = AppearanceState::Disappeared;
        viewDidDisappear(transitionAnimated_);
        runAppearanceHook(AppearanceMethod::DidDisappear, transitionAnimated_);
    } else {
        return;
    }
    auto children = std::move(forwarded_);
    forwarded_.clear();
    for (auto& weak : children) {
        auto child = weak.lock();
        if (child && child->parent_ == this) child->endAppearanceTransition();
    }
}

void ViewController::setAppearanceHook(AppearanceHook hook) { installedAppearanceHook() = std::move(hook); }

void ViewController::runAppearanceHook(AppearanceMethod method, bool animated) {
    // A copy, so a hook that replaces itself finishes its own run.
    if (auto hook = installedAppearanceHook()) hook(*this, method, animated);
}

const std::any* ViewController::associatedValue(const void* key) const {
    auto it = associated_.find(key);
    return it == associated_.end() ? nullptr : &it->second;
}

void ViewController::setAssociatedValue(const void* key, std::any value) {
    if (value.has_value())
        associated_[key] = std::move(value);
    else
        associated_.erase(key);
}

std::vector<ViewController*> ViewController::childrenShownInView() const {
    std::vector<ViewController*> shown;
    for (auto& child : children_) {
        if (view_ && child->view_ && child->view_->isDescendantOf(view_.get())) shown.push_back(child.get());
    }
    return shown;
}

bool ViewController::showsChild(const ViewController* child) const {
    auto shown = childrenShownInView();
    return std::find(shown.begin(), shown.end(), child) != shown.end();
}

// ---- containment

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    if (!child || child.get() == this || child->parent_ == this) return;
    if (child->parent_) child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    attachChild(child);
}

void ViewController::removeFromParentViewController() {
    ViewController* parent = parent_;
    if (!parent) return;
    auto keep = shared_from_this();
    if (parent->shouldAutomaticallyForwardAppearanceMethods() && isOnScreen()) {
        beginAppearanceTransition(false, false);
        endAppearanceTransition();
    }
    parent->detachChild(this);
    didMoveToParentViewController(nullptr);
}

void ViewController::didMoveToParentViewController(ViewController* parent) {
    if (!parent || parent != parent_ || !parent->shouldAutomaticallyForwardAppearanceMethods()) return;
    bool wanted = parent->isOnScreen() && parent->showsChild(this);
    if (!needsAppearanceTransition(wanted)) return;
    beginAppearanceTransition(wanted, false);
    // A child joining a parent that is still appearing finishes with it.
    if (wanted && parent->appearanceState_ == AppearanceState::Appearing) {
        parent->forwarded_.push_back(weak_from_this());
        return;
    }
    endAppearanceTransition();
}

void ViewController::attachChild(const std::shared_ptr<ViewController>& child) {
    children_.push_back(child);
    child->parent_ = this;
}

void ViewController::detachChild(ViewController* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [child](auto& c) { return c.get() == child; });
    if (it == children_.end()) return;
    auto keep = *it;
    children_.erase(it);
    child->parent_ = nullptr;
}

void ViewController::runAfterTransition(bool animated, std::function<void()> step) {
    if (!animated) {
        step();
        return;
    }
    std::weak_ptr<ViewController> weak = weak_from_this();
    foundation::RunLoop::main().after(kTransitionDuration, [weak, step = std::move(step)] {
        if (weak.lock()) step();
    });
}

ViewController* ViewController::topAncestor() {
    ViewController* top = this;
    while (top->parent_) top = top->parent_;
    return top;
}

// ---- presentation

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           Completion completion) {
    ViewController* host = topAncestor();
    if (!controller || controller->parent_ || controller->presenting_ || host->presented_ || host->beingPresented_ ||
        host->beingDismissed_) {
        return;
    }
    auto keep = host->shared_from_this();
    host->presented_ = controller;
    controller->presenting_ = host;
    controller->beingPresented_ = true;
    bool hide = hidesPresenter(controller->presentationStyle_) && host->isOnScreen();
    controller->hidPresenter_ = hide;

    auto& view = controller->view();
    Window* window = host->isViewLoaded() ? host->view_->window() : nullptr;
    if (window) {
        view->setFrame(window->bounds());
        window->addSubview(view);
    }
    if (hide) host->beginAppearanceTransition(false, animated);
    if (host->isOnScreen() || hide) controller->beginAppearanceTransition(true, animated);
    std::weak_ptr<ViewController> weakController = controller;
    runAfterTransition(animated, [host, weakController, hide, completion] {
        if (auto presented = weakController.lock()) host->finishPresentation(presented, hide, completion);
    });
}

void ViewController::finishPresentation(const std::shared_ptr<ViewController>& presented, bool hidesPresenter,
                                        const Completion& completion) {
    presented->beingPresented_ = false;
    presented->endAppearanceTransition();
    if (hidesPresenter) endAppearanceTransition();
    if (completion) completion();
}

ViewController* ViewController::presentingViewController() const {
    for (const ViewController* c = this; c; c = c->parent_) {
        if (c->presenting_) return c->presenting_;
    }
    return nullptr;
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const {
    for (const ViewController* c = this; c; c = c->parent_) {
        if (c->presented_) return c->presented_;
    }
    return nullptr;
}

// The controller whose presented_ link a dismissal of this one cuts.
ViewController* ViewController::presentationHolder() const {
    for (const ViewController* c = this; c; c = c->parent_) {
        if (c->presented_) return const_cast<ViewController*>(c);
    }
    for (const ViewController* c = this; c; c = c->parent_) {
        if (c->presenting_) return c->presenting_;
    }
    return nullptr;
}

void ViewController::dismissViewController(bool animated, Completion completion) {
    ViewController* holder = presentationHolder();
    if (holder) holder->dismissPresented(animated, std::move(completion));
}

void ViewController::dismissPresented(bool animated, Completion completion) {
    auto target = presented_;
    if (!target || target->beingDismissed_ || target->beingPresented_) return;
    auto keep = shared_from_this();
    std::vector<std::shared_ptr<ViewController>> chain;
    for (auto c = target; c; c = c->presented_) chain.push_back(c);
    for (auto& c : chain) c->beingDismissed_ = true;

    bool reveal = target->hidPresenter_;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->isOnScreen()) (*it)->beginAppearanceTransition(false, animated);
    }
    if (reveal) beginAppearanceTransition(true, animated);
    runAfterTransition(animated, [this, chain, reveal, completion] {
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            auto& c = *it;
            if (c->view_) c->view_->removeFromSuperview();
            c->endAppearanceTransition();
            c->beingDismissed_ = false;
            c->hidPresenter_ = false;
            if (c->presented_) c->presented_->presenting_ = nullptr;
            c->presented_ = nullptr;
        }
        chain.front()->presenting_ = nullptr;
        if (presented_ == chain.front()) presented_ = nullptr;
        if (reveal) endAppearanceTransition();
        if (completion) completion();
    });
}

// ---- container accessors

NavigationController* ViewController::navigationController() const {
    for (ViewController* c = parent_; c; c = c->parent_) {
        if (auto* nav = dynamic_cast<NavigationController*>(c)) return nav;
    }
    return nullptr;
}

TabBarController* ViewController::tabBarController() const {
    for (ViewController* c = parent_; c; c = c->parent_) {
        if (auto* tab = dynamic_cast<TabBarController*>(c)) return tab;
    }
    return nullptr;
}

const std::shared_ptr<NavigationItem>& ViewController::navigationItemPointer() {
    if (!navigationItem_) navigationItem_ = std::make_shared<NavigationItem>(title_);
    return navigationItem_;
}

NavigationItem& ViewController::navigationItem() { return *navigationItemPointer(); }

const std::shared_ptr<TabBarItem>& ViewController::tabBarItemPointer() {
    if (!tabBarItem_) {
        tabBarItem_ = std::make_shared<TabBarItem>();
        tabBarItem_->title = title_;
    }
    return tabBarItem_;
}

TabBarItem& ViewController::tabBarItem() { return *tabBarItemPointer(); }

void ViewController::setTitle(const std::string& title) {
    title_ = title;
    navigationItem().setTitle(title);
    tabBarItem().title = title;
}

void ViewController::sendMemoryWarning() {
    auto keep = weak_from_this().lock();
    didReceiveMemoryWarning();
    auto children = children_;
    for (auto& child : children) child->sendMemoryWarning();
    if (auto presented = presented_) presented->sendMemoryWarning();
}

}  // namespace ui
