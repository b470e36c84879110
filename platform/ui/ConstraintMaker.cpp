#include "platform/ui/ConstraintMaker.h"

#include "platform/ui/View.h"

namespace ui {

namespace {

Anchor anchorOf(const std::shared_ptr<View>& view, LayoutAttribute attribute) { return {view, attribute}; }

}  // namespace

Anchor leftOf(const std::shared_ptr<View>& v) { return anchorOf(v, LayoutAttribute::Left); }
Anchor rightOf(const std::shared_ptr<View>& v) { return anchorOf(v, LayoutAttribute::Right); }
Anchor topOf(const std::shared_ptr<View>& v) { return anchorOf(v, LayoutAttribute::Top); }
Anchor bottomOf(const std::shared_ptr<View>& v) { return anchorOf(v, LayoutAttribute::Bottom); }
Anchor leadingOf(const std::shared_ptr<View>& v) { return anchorOf(v, LayoutAttribute::Leading); }
Anchor trailingOf(const std::shared_ptr<View>& v) { return anchorOf(v, LayoutAttribute::Trailing); }
Anchor widthOf(const std::shared_ptr<View>& v) { return anchorOf(v, LayoutAttribute::Width); }
Anchor heightOf(const std::shared_ptr<View>& v) { return anchorOf(v, LayoutAttribute::Height); }
Anchor centerXOf(const std::shared_ptr<View>& v) { return anchorOf(v, LayoutAttribute::CenterX); }
Anchor centerYOf(const std::shared_ptr<View>& v) { return anchorOf(v, LayoutAttribute::CenterY); }

ConstraintDescription& ConstraintDescription::add(LayoutAttribute attribute) {
    attributes_.push_back(attribute);
    return *this;
}

ConstraintDescription& ConstraintDescription::edges() { return top().left().bottom().right(); }

ConstraintDescription& ConstraintDescription::size() { return width().height(); }

ConstraintDescription& ConstraintDescription::center() { return centerX().centerY(); }

ConstraintDescription& ConstraintDescription::relate(LayoutRelation relation, const std::shared_ptr<View>& view) {
    relation_ = relation;
    target_ = Target::View;
    targetView_ = view;
    return *this;
}

ConstraintDescription& ConstraintDescription::relate(LayoutRelation relation, const Anchor& anchor) {
    relation_ = relation;
    target_ = Target::Anchor;
    targetView_ = anchor.view;
    targetAttribute_ = anchor.attribute;
    return *this;
}

ConstraintDescription& ConstraintDescription::relate(LayoutRelation relation, double value) {
    relation_ = relation;
    target_ = Target::Constant;
    for (LayoutAttribute a : attributes_) constants_[a] = value;
    return *this;
}

ConstraintDescription& ConstraintDescription::equalTo(Size size) {
    relate(LayoutRelation::Equal, 0.0);
    return sizeOffset(size);
}

ConstraintDescription& ConstraintDescription::equalTo(Point offsetFromCenter) {
    relate(LayoutRelation::Equal, 0.0);
    return centerOffset(offsetFromCenter);
}

ConstraintDescription& ConstraintDescription::lessThanOrEqualTo(const std::shared_ptr<View>& view) {
    return relate(LayoutRelation::LessThanOrEqual, view);
}
ConstraintDescription& ConstraintDescription::lessThanOrEqualTo(const Anchor& anchor) {
    return relate(LayoutRelation::LessThanOrEqual, anchor);
}
ConstraintDescription& ConstraintDescription::lessThanOrEqualTo(double value) {
    return relate(LayoutRelation::LessThanOrEqual, value);
}
ConstraintDescription& ConstraintDescription::greaterThanOrEqualTo(const std::shared_ptr<View>& view) {
    return relate(LayoutRelation::GreaterThanOrEqual, view);
}
ConstraintDescription& ConstraintDescription::greaterThanOrEqualTo(const Anchor& anchor) {
    return relate(LayoutRelation::GreaterThanOrEqual, anchor);
}
ConstraintDescription& ConstraintDescription::greaterThanOrEqualTo(double value) {
    return relate(LayoutRelation::GreaterThanOrEqual, value);
}

ConstraintDescription& ConstraintDescription::offset(double value) {
    for (LayoutAttribute a : attributes_) constants_[a] = value;
    return *this;
}

ConstraintDescription& ConstraintDescription::insets(const EdgeInsets& e) {
    for (LayoutAttribute a : attributes_) {
        switch (a) {
            case LayoutAttribute::Left:
            case LayoutAttribute::Leading: constants_[a] = e.left; break;
            case LayoutAttribute::Top: constants_[a] = e.top; break;
            case LayoutAttribute::Right:
            case LayoutAttribute::Trailing: constants_[a] = -e.right; break;
            case LayoutAttribute::Bottom: constants_[a] = -e.bottom; break;
            default: break;
        }
    }
    return *this;
}

ConstraintDescription& ConstraintDescription::sizeOffset(Size offset) {
    for (LayoutAttribute a : attributes_) {
        if (a == LayoutAttribute::Width) constants_[a] = offset.width;
        if (a == LayoutAttribute::Height) constants_[a] = offset.height;
    }
    return *this;
}

ConstraintDescription& ConstraintDescription::centerOffset(Point offset) {
    for (LayoutAttribute a : attributes_) {
        if (a == LayoutAttribute::CenterX) constants_[a] = offset.x;
        if (a == LayoutAttribute::CenterY) constants_[a] = offset.y;
    }
    return *this;
}

ConstraintDescription& ConstraintDescription::multipliedBy(double multiplier) {
    multiplier_ = multiplier;
    return *this;
}

ConstraintDescription& ConstraintDescription::dividedBy(double divisor) {
    multiplier_ = divisor != 0 ? 1 / divisor : 1;
    return *this;
}

ConstraintDescription& ConstraintDescription::priority(double priority) {
    priority_ = priority;
    return *this;
}

std::shared_ptr<LayoutConstraint> ConstraintDescription::buildOne(View& view, LayoutAttribute attribute) const {
    auto found = constants_.find(attribute);
    double constant = found == constants_.end() ? 0 : found->second;
    std::weak_ptr<View> second = targetView_;
    LayoutAttribute secondAttribute = targetAttribute_;
    bool isSize = axisRole(attribute) == AxisRole::Size;
    if (target_ == Target::Constant || target_ == Target::None) {
        second.reset();
        secondAttribute = LayoutAttribute::NotAnAttribute;
        if (!isSize && view.superview()) {
            second = view.superview()->weak_from_this();
            secondAttribute = attribute;
        }
    } else if (target_ == Target::View) {
        secondAttribute = attribute;
    }
    double multiplier = secondAttribute == LayoutAttribute::NotAnAttribute ? 1 : multiplier_;
    auto constraint =
        std::make_shared<LayoutConstraint>(&view, attribute, relation_, second, secondAttribute, multiplier, constant);
    constraint->setPriority(priority_);
    constraint->setMadeByMaker(true);
    return constraint;
}

std::vector<std::shared_ptr<LayoutConstraint>> ConstraintDescription::build(View& view) const {
    std::vector<std::shared_ptr<LayoutConstraint>> built;
    for (LayoutAttribute a : attributes_) built.push_back(buildOne(view, a));
    return built;
}

ConstraintDescription& ConstraintMaker::line() {
    lines_.push_back(std::make_unique<ConstraintDescription>());
    return *lines_.back();
}

std::vector<std::shared_ptr<LayoutConstraint>> ConstraintMaker::build() const {
    std::vector<std::shared_ptr<LayoutConstraint>> all;
    for (auto& line : lines_) {
        auto built = line->build(view_);
        all.insert(all.end(), built.begin(), built.end());
    }
    return all;
}

}  // namespace ui
