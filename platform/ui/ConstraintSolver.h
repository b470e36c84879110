#pragma once
#include <optional>
#include <set>
#include <utility>

#include "platform/ui/Geometry.h"
#include "platform/ui/LayoutConstraint.h"

namespace ui {

class View;

// Sets the frames of one view's subviews from their constraints.
//
// Each axis of each subview is solved on its own once every view it refers
// to is placed on that axis. Of the equalities on an axis the two of highest
// priority (among min edge, max edge, centre and size) fix it; a missing size
// comes from the intrinsic content size, else the current one; inequalities
// then clamp the result. Cycles are broken by using the current frames.
// Frames are set as bounds + centre, so a transform applies on top.
class ConstraintSolver {
public:
    explicit ConstraintSolver(View& parent) : parent_(parent) {}
    void solve();

private:
    using Entry = std::pair<View*, bool>;  // a subview and whether the axis is horizontal

    bool isResolvable(const Entry& entry) const;
    void solveAxis(View& view, bool horizontal);
    // The right-hand side of the constraint, or null when its view is gone.
    std::optional<double> targetValue(const LayoutConstraint& constraint) const;
    // The view's untransformed rect in the parent's coordinates.
    Rect layoutRect(const View& view) const;
    double attributeValue(const View& view, LayoutAttribute attribute) const;

    View& parent_;
    std::set<Entry> pending_;
};

}  // namespace ui
