#pragma once
#include <memory>

namespace ui {

class View;

enum class LayoutAttribute {
    Left,
    Right,
    Top,
    Bottom,
    Leading,
    Trailing,
    Width,
    Height,
    CenterX,
    CenterY,
    NotAnAttribute
};
enum class LayoutRelation { Equal, LessThanOrEqual, GreaterThanOrEqual };

namespace LayoutPriority {
constexpr double Required = 1000;
constexpr double High = 750;
constexpr double Medium = 500;
constexpr double Low = 250;
}  // namespace LayoutPriority

// Which axis an attribute lies on, with its role on that axis.
enum class AxisRole { Min, Max, Center, Size };
bool isHorizontal(LayoutAttribute attribute);
AxisRole axisRole(LayoutAttribute attribute);

// first.firstAttribute (relation) multiplier * second.secondAttribute + constant.
// The constrained view is always the first item, which stores the constraint;
// its superview's layout pass solves it. Without a second item (or with the
// attribute NotAnAttribute) the right side is the constant alone.
class LayoutConstraint {
public:
    LayoutConstraint(View* first, LayoutAttribute firstAttribute, LayoutRelation relation, std::weak_ptr<View> second,
                     LayoutAttribute secondAttribute, double multiplier, double constant);

    // Null once the view has gone.
    View* firstItem() const;
    LayoutAttribute firstAttribute() const { return firstAttribute_; }
    LayoutRelation relation() const { return relation_; }
    // The other view, or null when the right side is a constant (or the view
    // has gone).
    std::shared_ptr<View> secondItem() const { return second_.lock(); }
    bool hasSecondItem() const { return secondAttribute_ != LayoutAttribute::NotAnAttribute; }
    LayoutAttribute secondAttribute() const { return secondAttribute_; }
    double multiplier() const { return multiplier_; }

    double constant() const { return constant_; }
    void setConstant(double constant);
    double priority() const { return priority_; }
    void setPriority(double priority);
    bool isActive() const { return active_; }
    void setActive(bool active);

    // Made by a ConstraintMaker (remake drops only these).
    bool madeByMaker() const { return madeByMaker_; }
    void setMadeByMaker(bool made) { madeByMaker_ = made; }

    // Same items, attributes, relation, multiplier and priority.
    bool isSimilarTo(const LayoutConstraint& other) const;

private:
    void changed();

    View* first_;
    // Watches first_ when it is held by a shared_ptr.
    std::weak_ptr<View> firstWatch_;
    bool firstWatched_ = false;
    LayoutAttribute firstAttribute_;
    LayoutRelation relation_;
    std::weak_ptr<View> second_;
    LayoutAttribute secondAttribute_;
    double multiplier_;
    double constant_;
    double priority_ = LayoutPriority::Required;
    bool active_ = true;
    bool madeByMaker_ = false;
};

}  // namespace ui
