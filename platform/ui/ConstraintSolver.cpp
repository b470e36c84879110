#include "platform/ui/ConstraintSolver.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

namespace {

struct Equality {
    double value;
    double priority;
};

struct Inequality {
    AxisRole role;
    LayoutRelation relation;
    double value;
};

// The equalities that fix an axis: the two of highest priority.
std::map<AxisRole, double> strongestTwo(const std::map<AxisRole, Equality>& equalities) {
    std::vector<std::pair<AxisRole, Equality>> sorted(equalities.begin(), equalities.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](auto& a, auto& b) { return a.second.priority > b.second.priority; });
    std::map<AxisRole, double> chosen;
    for (size_t i = 0; i < sorted.size() && i < 2; ++i) chosen[sorted[i].first] = sorted[i].second.value;
    return chosen;
}

double sizeFrom(const std::map<AxisRole, double>& fixed, double fallback) {
    auto has = [&](AxisRole r) { return fixed.count(r) > 0; };
    if (has(AxisRole::Size)) return fixed.at(AxisRole::Size);
    if (has(AxisRole::Min) && has(AxisRole::Max)) return fixed.at(AxisRole::Max) - fixed.at(AxisRole::Min);
    if (has(AxisRole::Min) && has(AxisRole::Center)) return 2 * (fixed.at(AxisRole::Center) - fixed.at(AxisRole::Min));
    if (has(AxisRole::Max) && has(AxisRole::Center)) return 2 * (fixed.at(AxisRole::Max) - fixed.at(AxisRole::Center));
    return fallback;
}

double minFrom(const std::map<AxisRole, double>& fixed, double size, double fallback) {
    if (fixed.count(AxisRole::Min)) return fixed.at(AxisRole::Min);
    if (fixed.count(AxisRole::Max)) return fixed.at(AxisRole::Max) - size;
    if (fixed.count(AxisRole::Center)) return fixed.at(AxisRole::Center) - size / 2;
    return fallback;
}

bool violates(LayoutRelation relation, double value, double bound) {
    return (relation == LayoutRelation::LessThanOrEqual && value > bound) ||
           (relation == LayoutRelation::GreaterThanOrEqual && value < bound);
}

}  // namespace

void ConstraintSolver::solve() {
    for (auto& subview : parent_.subviews()) {
        bool any = std::any_of(subview->constraints().begin(), subview->constraints().end(),
                               [](auto& c) { return c->isActive(); });
        if (!any) continue;
        pending_.insert({subview.get(), true});
        pending_.insert({subview.get(), false});
    }
    while (!pending_.empty()) {
        auto ready = std::find_if(pending_.begin(), pending_.end(), [&](auto& e) { return isResolvable(e); });
        // A cycle: place the first one with what is known now.
        Entry entry = ready != pending_.end() ? *ready : *pending_.begin();
        pending_.erase(entry);
        solveAxis(*entry.first, entry.second);
    }
}

bool ConstraintSolver::isResolvable(const Entry& entry) const {
    for (auto& c : entry.first->constraints()) {
        if (!c->isActive() || isHorizontal(c->firstAttribute()) != entry.second || !c->hasSecondItem()) continue;
        auto second = c->secondItem();
        if (second && pending_.count({second.get(), isHorizontal(c->secondAttribute())})) {
            if (!(second.get() == entry.first && isHorizontal(c->secondAttribute()) == entry.second)) return false;
        }
    }
    return true;
}

void ConstraintSolver::solveAxis(View& view, bool horizontal) {
    std::map<AxisRole, Equality> equalities;
    std::vector<Inequality> inequalities;
    for (auto& c : view.constraints()) {
        if (!c->isActive() || isHorizontal(c->firstAttribute()) != horizontal) continue;
        auto value = targetValue(*c);
        if (!value) continue;
        AxisRole role = axisRole(c->firstAttribute());
        if (c->relation() != LayoutRelation::Equal) {
            inequalities.push_back({role, c->relation(), *value});
            continue;
        }
        auto existing = equalities.find(role);
        if (existing == equalities.end() || c->priority() >= existing->second.priority) {
            equalities[role] = {*value, c->priority()};
        }
    }
    if (equalities.empty() && inequalities.empty()) return;

    Rect current = layoutRect(view);
    double intrinsic = horizontal ? view.intrinsicContentSize().width : view.intrinsicContentSize().height;
    double currentSize = horizontal ? current.width() : current.height();
    double currentMin = horizontal ? current.minX() : current.minY();

    auto fixed = strongestTwo(equalities);
    double size = sizeFrom(fixed, intrinsic >= 0 ? intrinsic : currentSize);
    for (auto& in : inequalities) {
        if (in.role == AxisRole::Size && violates(in.relation, size, in.value)) size = in.value;
    }
    double min = minFrom(fixed, size, currentMin);
    // A violated edge moves the view; if the opposite edge is pinned it
    // resizes it instead.
    for (auto& in : inequalities) {
        if (in.role == AxisRole::Min && violates(in.relation, min, in.value)) {
            if (fixed.count(AxisRole::Max)) size += min - in.value;
            min = in.value;
        } else if (in.role == AxisRole::Max && violates(in.relation, min + size, in.value)) {
            if (fixed.count(AxisRole::Min))
                size = in.value - min;
            else
                min = in.value - size;
        }
    }
    size = std::max(size, 0.0);

    Rect bounds = view.bounds();
    Point center = view.center();
    if (horizontal) {
        bounds.size.width = size;
        center.x = min + size / 2;
    } else {
        bounds.size.height = size;
        center.y = min + size / 2;
    }
    view.setBounds(bounds);
    view.setCenter(center);
}

std::optional<double> ConstraintSolver::targetValue(const LayoutConstraint& c) const {
    if (!c.hasSecondItem()) return c.constant();
    auto second = c.secondItem();
    if (!second) return std::nullopt;
    return c.multiplier() * attributeValue(*second, c.secondAttribute()) + c.constant();
}

Rect ConstraintSolver::layoutRect(const View& view) const {
    if (&view == &parent_) return {0, 0, view.bounds().size.width, view.bounds().size.height};
    if (view.superview() == &parent_) {
        Size s = view.bounds().size;
        return {view.center().x - s.width / 2, view.center().y - s.height / 2, s.width, s.height};
    }
    return view.convertRectTo(view.bounds(), &parent_);
}

double ConstraintSolver::attributeValue(const View& view, LayoutAttribute attribute) const {
    Rect r = layoutRect(view);
    switch (attribute) {
        case LayoutAttribute::Left:
        case LayoutAttribute::Leading: return r.minX();
        case LayoutAttribute::Right:
        case LayoutAttribute::Trailing: return r.maxX();
        case LayoutAttribute::Width: return r.width();
        case LayoutAttribute::CenterX: return r.midX();
        case LayoutAttribute::Top: return r.minY();
        case LayoutAttribute::Bottom: return r.maxY();
        case LayoutAttribute::Height: return r.height();
        case LayoutAttribute::CenterY: return r.midY();
        default: return 0;
    }
}

}  // namespace ui
