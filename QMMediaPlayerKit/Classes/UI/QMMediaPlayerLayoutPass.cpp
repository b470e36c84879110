#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerLayoutPass.h"

#include "platform/ui/View.h"

void QMMediaPlayerLayoutPass::install(const std::shared_ptr<ui::View>& view, const Block& block) {
    if (!view) return;
    ui::ConstraintMaker maker(*view);
    block(maker);
    for (auto& constraint : maker.build()) {
        view->addConstraint(constraint);
        constraints_.push_back(constraint);
    }
}

void QMMediaPlayerLayoutPass::removeAll() {
    for (auto& constraint : constraints_)
        if (auto* view = constraint->firstItem()) view->removeConstraint(constraint.get());
    constraints_.clear();
}

void QMMediaPlayerLayoutPass::attach(ui::View& parent, Views views) {
    for (const auto& view : views)
        if (view && view->superview() != &parent) parent.addSubview(view);
}

void QMMediaPlayerLayoutPass::detach(ui::View& parent, Views views) {
    for (const auto& view : views)
        if (view && view->superview() == &parent) view->removeFromSuperview();
}
