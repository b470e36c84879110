#include "platform/ui/TabBarController.h"

#include <algorithm>

#include "platform/ui/TabBar.h"
#include "platform/ui/ViewControllerRootView.h"
#include "platform/ui/Window.h"

namespace ui {

TabBarController::TabBarController() = default;

TabBarController::~TabBarController() = default;

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers) {
    controllers.erase(std::remove(controllers.begin(), controllers.end(), nullptr), controllers.end());
    auto previous = selectedViewController();
    auto stays = [&controllers](const ViewController* c) {
        return std::any_of(controllers.begin(), controllers.end(), [c](auto& n) { return n.get() == c; });
    };
    if (previous && !stays(previous.get())) {
        if (isOnScreen() && previous->isOnScreen()) previous->beginAppearanceTransition(false, false);
        if (previous->isViewLoaded()) previous->view()->removeFromSuperview();
        previous->endAppearanceTransition();
    }
    for (auto& old : std::vector(controllers_)) {
        if (!stays(old.get())) {
            old->willMoveToParentViewController(nullptr);
            detachChild(old.get());
            old->didMoveToParentViewController(nullptr);
        }
    }
    std::vector<std::shared_ptr<ViewController>> added;
    for (auto& c : controllers) {
        if (c->parentViewController() == this) continue;
        if (c->parentViewController()) c->removeFromParentViewController();
        c->willMoveToParentViewController(this);
        attachChild(c);
        added.push_back(c);
    }
    controllers_ = std::move(controllers);
    auto kept = std::find(controllers_.begin(), controllers_.end(), previous);
    selected_ = kNoSelection;
    syncBar();
    if (kept != controllers_.end()) {
        selected_ = static_cast<size_t>(kept - controllers_.begin());
        syncBar();
    } else if (!controllers_.empty()) {
        select(0);
    }
    for (auto& c : added) c->didMoveToParentViewController(this);
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    return selected_ < controllers_.size() ? controllers_[selected_] : nullptr;
}

void TabBarController::setSelectedIndex(size_t index) {
    if (index >= controllers_.size()) return;
    select(index);
}

void TabBarController::setSelectedViewController(const ViewController* controller) {
    auto it =
        std::find_if(controllers_.begin(), controllers_.end(), [controller](auto& c) { return c.get() == controller; });
    if (it != controllers_.end()) select(static_cast<size_t>(it - controllers_.begin()));
}

void TabBarController::tabBarDidTapItem(size_t index) {
    if (index >= controllers_.size()) return;
    auto keep = weak_from_this().lock();
    auto target = controllers_[index];
    if (delegate_ && !delegate_->shouldSelectViewController(*this, *target)) return;
    select(index);
    if (delegate_) delegate_->didSelectViewController(*this, *target);
}

void TabBarController::select(size_t index) {
    auto from = selectedViewController();
    auto to = controllers_[index];
    selected_ = index;
    syncBar();
    if (from == to) return;
    bool visible = isOnScreen() && isViewLoaded();
    if (visible && from && from->isOnScreen()) from->beginAppearanceTransition(false, false);
    if (visible) to->beginAppearanceTransition(true, false);
    if (from && from->isViewLoaded() && from->view()->superview() == content_.get())
        from->view()->removeFromSuperview();
    installSelectedView();
    if (visible) {
        if (from) from->endAppearanceTransition();
        to->endAppearanceTransition();
    }
}

std::vector<ViewController*> TabBarController::childrenShownInView() const {
    auto selected = selectedViewController();
    if (!selected || !selected->isViewLoaded() || !content_) return {};
    if (!selected->view()->isDescendantOf(content_.get())) return {};
    return {selected.get()};
}

// ---- views

void TabBarController::loadView() {
    setView(make<ViewControllerRootView>(Window::screenBounds()));
    auto& root = viewIfLoaded();
    root->addSubview(contentView());
    tabBar();
    root->addSubview(bar_);
    Rect bounds = root->bounds();
    content_->setFrame(bounds);
    bar_->setFrame({0, bounds.size.height - TabBar::kHeight, bounds.size.width, TabBar::kHeight});
    installSelectedView();
}

const std::shared_ptr<View>& TabBarController::contentView() {
    if (!content_) {
        content_ = make<View>();
        content_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    }
    return content_;
}

void TabBarController::installSelectedView() {
    auto selected = selectedViewController();
    if (!selected || !isViewLoaded()) return;
    auto& view = selected->view();
    if (view->superview() == content_.get()) return;
    view->setFrame(content_->bounds());
    view->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    content_->addSubview(view);
}

TabBar& TabBarController::tabBar() {
    if (!bar_) {
        bar_ = make<TabBar>();
        bar_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
        bar_->setTapAction([this](size_t index) { tabBarDidTapItem(index); });
        syncBar();
    }
    return *bar_;
}

void TabBarController::setTabBar(std::shared_ptr<TabBar> bar) {
    if (!bar || bar == bar_) return;
    auto old = bar_;
    bar_ = std::move(bar);
    bar_->setTapAction([this](size_t index) { tabBarDidTapItem(index); });
    syncBar();
    if (old && old->superview()) {
        View* parent = old->superview();
        parent->insertSubviewAbove(bar_, old.get());
        old->removeFromSuperview();
    }
}

void TabBarController::syncBar() {
    if (!bar_) return;
    std::vector<std::shared_ptr<TabBarItem>> items;
    for (auto& c : controllers_) items.push_back(c->tabBarItemPointer());
    bar_->setItems(std::move(items));
    bar_->setSelectedIndex(selected_);
}

}  // namespace ui
