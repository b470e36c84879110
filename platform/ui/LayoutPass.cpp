#include "platform/ui/LayoutPass.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ConstraintSolver.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

std::vector<std::weak_ptr<View>> gPendingRoots;
// The timer that runs the pending roots; checked by id so that a loop reset
// in tests (which drops it) does not stop layout for good.
foundation::RunLoop::TimerId gPassTimer = 0;

void runPending() {
    gPassTimer = 0;
    auto roots = std::move(gPendingRoots);
    gPendingRoots.clear();
    for (auto& weak : roots) {
        if (auto root = weak.lock()) {
            LayoutPass::run(root.get());
            LayoutPass::display(root.get());
        }
    }
}

}  // namespace

void LayoutPass::schedule(View* root) {
    auto weak = root->weak_from_this();
    if (weak.expired()) return;
    auto same = [&](auto& w) { return !w.owner_before(weak) && !weak.owner_before(w); };
    if (std::none_of(gPendingRoots.begin(), gPendingRoots.end(), same)) gPendingRoots.push_back(weak);
    auto& loop = foundation::RunLoop::main();
    if (gPassTimer == 0 || !loop.isScheduled(gPassTimer)) gPassTimer = loop.after(0, runPending);
}

void LayoutPass::updateConstraints(View* start) {
    std::shared_ptr<View> keep = start->weak_from_this().lock();
    auto subviews = start->subviews_;
    for (auto& subview : subviews) {
        if (subview->superview_ == start) updateConstraints(subview.get());
    }
    if (start->needsUpdateConstraints_) {
        start->needsUpdateConstraints_ = false;
        start->updateConstraints();
    }
}

void LayoutPass::run(View* start) {
    std::shared_ptr<View> keep = start->weak_from_this().lock();
    updateConstraints(start);
    layout(start);
}

void LayoutPass::layout(View* start) {
    std::shared_ptr<View> keep = start->weak_from_this().lock();
    if (start->needsLayout_) {
        start->needsLayout_ = false;
        ++start->layoutPasses_;
        start->layoutSubviews();
    }
    auto subviews = start->subviews_;
    for (auto& subview : subviews) {
        if (subview->superview_ == start) layout(subview.get());
    }
}

void LayoutPass::display(View* start) {
    std::shared_ptr<View> keep = start->weak_from_this().lock();
    if (start->needsDisplay_) {
        start->needsDisplay_ = false;
        start->drawRect(start->bounds());
    }
    auto subviews = start->subviews_;
    for (auto& subview : subviews) {
        if (subview->superview_ == start) display(subview.get());
    }
}

void LayoutPass::solveConstraintsOfSubviews(View* parent) { ConstraintSolver(*parent).solve(); }

}  // namespace ui
