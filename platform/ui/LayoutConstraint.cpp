#include "platform/ui/LayoutConstraint.h"

#include "platform/ui/View.h"

namespace ui {

bool isHorizontal(LayoutAttribute attribute) {
    switch (attribute) {
        case LayoutAttribute::Left:
        case LayoutAttribute::Right:
        case LayoutAttribute::Leading:
        case LayoutAttribute::Trailing:
        case LayoutAttribute::Width:
        case LayoutAttribute::CenterX: return true;
        default: return false;
    }
}

AxisRole axisRole(LayoutAttribute attribute) {
    switch (attribute) {
        case LayoutAttribute::Left:
        case LayoutAttribute::Leading:
        case LayoutAttribute::Top: return AxisRole::Min;
        case LayoutAttribute::Right:
        case LayoutAttribute::Trailing:
        case LayoutAttribute::Bottom: return AxisRole::Max;
        case LayoutAttribute::CenterX:
        case LayoutAttribute::CenterY: return AxisRole::Center;
        default: return AxisRole::Size;
    }
}

LayoutConstraint::LayoutConstraint(View* first, LayoutAttribute firstAttribute, LayoutRelation relation,
                                   std::weak_ptr<View> second, LayoutAttribute secondAttribute, double multiplier,
                                   double constant)
    : first_(first),
      firstAttribute_(firstAttribute),
      relation_(relation),
      second_(std::move(second)),
      secondAttribute_(secondAttribute),
      multiplier_(multiplier),
      constant_(constant) {
    if (first_) {
        firstWatch_ = first_->weak_from_this();
        firstWatched_ = !firstWatch_.expired();
    }
}

View* LayoutConstraint::firstItem() const {
    if (firstWatched_ && firstWatch_.expired()) return nullptr;
    return first_;
}

void LayoutConstraint::setConstant(double constant) {
    constant_ = constant;
    changed();
}

void LayoutConstraint::setPriority(double priority) {
    priority_ = priority;
    changed();
}

void LayoutConstraint::setActive(bool active) {
    active_ = active;
    changed();
}

void LayoutConstraint::changed() {
    View* first = firstItem();
    if (first && first->superview()) first->superview()->setNeedsLayout();
}

bool LayoutConstraint::isSimilarTo(const LayoutConstraint& o) const {
    return firstItem() == o.firstItem() && firstAttribute_ == o.firstAttribute_ && relation_ == o.relation_ &&
           secondItem() == o.secondItem() && secondAttribute_ == o.secondAttribute_ && multiplier_ == o.multiplier_ &&
           priority_ == o.priority_;
}

}  // namespace ui
