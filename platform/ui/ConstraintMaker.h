#pragma once
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/LayoutConstraint.h"

namespace ui {

class View;

// One attribute of one view, as the target of a constraint.
struct Anchor {
    std::weak_ptr<View> view;
    LayoutAttribute attribute;
};
Anchor leftOf(const std::shared_ptr<View>& view);
Anchor rightOf(const std::shared_ptr<View>& view);
Anchor topOf(const std::shared_ptr<View>& view);
Anchor bottomOf(const std::shared_ptr<View>& view);
Anchor leadingOf(const std::shared_ptr<View>& view);
Anchor trailingOf(const std::shared_ptr<View>& view);
Anchor widthOf(const std::shared_ptr<View>& view);
Anchor heightOf(const std::shared_ptr<View>& view);
Anchor centerXOf(const std::shared_ptr<View>& view);
Anchor centerYOf(const std::shared_ptr<View>& view);

// One line of a constraint block: the attributes of the view being
// constrained, a relation to a target, and the modifiers, e.g.
//   make.left().right().equalTo(superview).inset(10);
//   make.top().equalTo(bottomOf(header)).offset(5);
//   make.height().equalTo(heightOf(header)).multipliedBy(0.5).priorityHigh();
// A number target of a position attribute is measured from the superview's
// same attribute; of a size attribute it is the size itself.
class ConstraintDescription {
public:
    ConstraintDescription& left() { return add(LayoutAttribute::Left); }
    ConstraintDescription& right() { return add(LayoutAttribute::Right); }
    ConstraintDescription& top() { return add(LayoutAttribute::Top); }
    ConstraintDescription& bottom() { return add(LayoutAttribute::Bottom); }
    ConstraintDescription& leading() { return add(LayoutAttribute::Leading); }
    ConstraintDescription& trailing() { return add(LayoutAttribute::Trailing); }
    ConstraintDescription& width() { return add(LayoutAttribute::Width); }
    ConstraintDescription& height() { return add(LayoutAttribute::Height); }
    ConstraintDescription& centerX() { return add(LayoutAttribute::CenterX); }
    ConstraintDescription& centerY() { return add(LayoutAttribute::CenterY); }
    ConstraintDescription& edges();
    ConstraintDescription& size();
    ConstraintDescription& center();

    ConstraintDescription& equalTo(const std::shared_ptr<View>& view) { return relate(LayoutRelation::Equal, view); }
    ConstraintDescription& equalTo(const Anchor& anchor) { return relate(LayoutRelation::Equal, anchor); }
    ConstraintDescription& equalTo(double value) { return relate(LayoutRelation::Equal, value); }
    ConstraintDescription& equalTo(Size size);
    ConstraintDescription& equalTo(Point offsetFromCenter);
    ConstraintDescription& lessThanOrEqualTo(const std::shared_ptr<View>& view);
    ConstraintDescription& lessThanOrEqualTo(const Anchor& anchor);
    ConstraintDescription& lessThanOrEqualTo(double value);
    ConstraintDescription& greaterThanOrEqualTo(const std::shared_ptr<View>& view);
    ConstraintDescription& greaterThanOrEqualTo(const Anchor& anchor);
    ConstraintDescription& greaterThanOrEqualTo(double value);

    // The same constant for every attribute of the line.
    ConstraintDescription& offset(double value);
    // Edges move inwards: left/top by +inset, right/bottom by -inset.
    ConstraintDescription& insets(const EdgeInsets& insets);
    ConstraintDescription& inset(double value) { return insets({value, value, value, value}); }
    ConstraintDescription& sizeOffset(Size offset);
    ConstraintDescription& centerOffset(Point offset);
    ConstraintDescription& multipliedBy(double multiplier);
    ConstraintDescription& dividedBy(double divisor);
    ConstraintDescription& priority(double priority);
    ConstraintDescription& priorityLow() { return priority(LayoutPriority::Low); }
    ConstraintDescription& priorityMedium() { return priority(LayoutPriority::Medium); }
    ConstraintDescription& priorityHigh() { return priority(LayoutPriority::High); }
    ConstraintDescription& priorityRequired() { return priority(LayoutPriority::Required); }

    // The constraints this line stands for, on view.
    std::vector<std::shared_ptr<LayoutConstraint>> build(View& view) const;

private:
    enum class Target { None, View, Anchor, Constant };

    ConstraintDescription& add(LayoutAttribute attribute);
    ConstraintDescription& relate(LayoutRelation relation, const std::shared_ptr<View>& view);
    ConstraintDescription& relate(LayoutRelation relation, const Anchor& anchor);
    ConstraintDescription& relate(LayoutRelation relation, double value);
    std::shared_ptr<LayoutConstraint> buildOne(View& view, LayoutAttribute attribute) const;

    std::vector<LayoutAttribute> attributes_;
    LayoutRelation relation_ = LayoutRelation::Equal;
    Target target_ = Target::None;
    std::weak_ptr<View> targetView_;
    LayoutAttribute targetAttribute_ = LayoutAttribute::NotAnAttribute;
    std::map<LayoutAttribute, double> constants_;
    double multiplier_ = 1;
    double priority_ = LayoutPriority::Required;
};

// Collects the lines of a makeConstraints/remakeConstraints/updateConstraints
// block; each attribute call starts a new line.
class ConstraintMaker {
public:
    explicit ConstraintMaker(View& view) : view_(view) {}

    ConstraintDescription& left() { return line().left(); }
    ConstraintDescription& right() { return line().right(); }
    ConstraintDescription& top() { return line().top(); }
    ConstraintDescription& bottom() { return line().bottom(); }
    ConstraintDescription& leading() { return line().leading(); }
    ConstraintDescription& trailing() { return line().trailing(); }
    ConstraintDescription& width() { return line().width(); }
    ConstraintDescription& height() { return line().height(); }
    ConstraintDescription& centerX() { return line().centerX(); }
    ConstraintDescription& centerY() { return line().centerY(); }
    ConstraintDescription& edges() { return line().edges(); }
    ConstraintDescription& size() { return line().size(); }
    ConstraintDescription& center() { return line().center(); }

    std::vector<std::shared_ptr<LayoutConstraint>> build() const;

private:
    ConstraintDescription& line();

    View& view_;
    std::vector<std::unique_ptr<ConstraintDescription>> lines_;
};

}  // namespace ui
