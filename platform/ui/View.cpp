#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/foundation/Clock.h"
#include "platform/ui/Animator.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/DumpText.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutPass.h"

namespace ui {

namespace {

std::weak_ptr<View> gFirstResponder;

}  // namespace

View::View() = default;

View::View(const Rect& frame) { setFrame(frame); }

View::~View() {
    for (auto& subview : subviews_) subview->superview_ = nullptr;
    for (auto& recognizer : gestureRecognizers_) recognizer->setView(nullptr);
}

// ---- geometry

Rect View::frame() const {
    Rect local{-bounds_.size.width / 2, -bounds_.size.height / 2, bounds_.size.width, bounds_.size.height};
    if (!transform_.isIdentity()) local = transform_.apply(local);
    return local.offsetBy(center_.x, center_.y);
}

void View::setFrame(const Rect& frame) {
    Rect r = frame.standardized();
    moveCenter(r.center());
    // Under a transform the frame is derived; only its position can be set.
    if (transform_.isIdentity()) setBounds({bounds_.origin, r.size});
}

void View::setBounds(const Rect& bounds) {
    if (bounds == bounds_) return;
    Size oldSize = bounds_.size;
    bounds_ = bounds;
    if (oldSize != bounds_.size) boundsSizeDidChange(oldSize);
    setNeedsLayout();
}

void View::setCenter(Point center) { moveCenter(center); }

void View::moveCenter(Point center) {
    if (center == center_) return;
    if (Animator::isInsideAnimationBlock()) {
        layer_.setPositionAnimation(
            PositionAnimation{presentationCenter(), foundation::Clock::nowSeconds() + Animator::currentDelay(),
                              Animator::currentDuration(), Animator::currentOptions(), Animator::currentSpring()});
    } else {
        layer_.setPositionAnimation(std::nullopt);
    }
    center_ = center;
}

Point View::presentationCenter() const {
    for (const auto& [key, group] : layer_.animations())
        if (group.position) return Animator::pathPoint(*group.position, Animator::groupProgress(group));
    const auto& move = layer_.positionAnimation();
    if (!move || move->duration <= 0) return center_;
    double progress = Animator::elapsedShare(move->beginTime, move->duration);
    if (progress >= 1 && (move->options & AnimationOption::Repeat)) {
        const double cycle = std::floor(progress);
        progress -= cycle;
        if ((move->options & AnimationOption::Autoreverse) && int(cycle) % 2 == 1) progress = 1 - progress;
    }
    if (progress >= 1) return center_;
    const double shown = move->spring ? Animator::springTiming(*move->spring, move->duration, progress)
                                      : Animator::timing(move->options, std::max(progress, 0.0));
    return {move->from.x + (center_.x - move->from.x) * shown, move->from.y + (center_.y - move->from.y) * shown};
}

Rect View::presentationFrame() const {
    const Point shown = presentationCenter();
    return frame().offsetBy(shown.x - center_.x, shown.y - center_.y);
}

void View::setTransform(const AffineTransform& transform) { transform_ = transform; }

AffineTransform View::presentationTransform() const {
    for (const auto& [key, group] : layer_.animations()) {
        if (!group.scale) continue;
        const double scale = Animator::rampValue(*group.scale, group);
        return transform_.scaled(scale, scale);
    }
    return transform_;
}

double View::presentationAlpha() const {
    for (const auto& [key, group] : layer_.animations())
        if (group.opacity) return alpha_ * Animator::rampValue(*group.opacity, group);
    return alpha_;
}

void View::setSize(Size size) { setFrame({frame().origin, size}); }

void View::setOrigin(Point origin) { setFrame({origin, frame().size}); }

void View::boundsSizeDidChange(Size oldSize) {
    if (autoresizesSubviews_) resizeSubviews(oldSize);
}

namespace {

// Spreads delta over the flexible parts of one axis in proportion to their
// current lengths (equally when they are all zero).
void distribute(double delta, double lengths[3], const bool flexible[3]) {
    double total = 0;
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (!flexible[i]) continue;
        total += lengths[i];
        ++count;
    }
    if (count == 0) return;
    for (int i = 0; i < 3; ++i) {
        if (!flexible[i]) continue;
        lengths[i] += total > 0 ? delta * lengths[i] / total : delta / count;
    }
}

}  // namespace

void View::resizeSubviews(Size oldSize) {
    for (auto& subview : subviews_) {
        unsigned mask = subview->autoresizingMask_;
        if (mask == Autoresizing::None) continue;
        Rect f = subview->frame();
        double h[3] = {f.origin.x, f.size.width, oldSize.width - f.maxX()};
        bool hFlex[3] = {bool(mask & Autoresizing::FlexibleLeftMargin), bool(mask & Autoresizing::FlexibleWidth),
                         bool(mask & Autoresizing::FlexibleRightMargin)};
        distribute(bounds_.size.width - oldSize.width, h, hFlex);
        double v[3] = {f.origin.y, f.size.height, oldSize.height - f.maxY()};
        bool vFlex[3] = {bool(mask & Autoresizing::FlexibleTopMargin), bool(mask & Autoresizing::FlexibleHeight),
                         bool(mask & Autoresizing::FlexibleBottomMargin)};
        distribute(bounds_.size.height - oldSize.height, v, vFlex);
        subview->setFrame({h[0], v[0], h[1], v[1]});
    }
}

// ---- appearance

void View::setAlpha(double alpha) { alpha_ = std::clamp(alpha, 0.0, 1.0); }

void View::setHidden(bool hidden) { hidden_ = hidden; }

Color View::tintColor() const {
    for (const View* v = this; v; v = v->superview_) {
        if (v->tintColor_) return *v->tintColor_;
    }
    return Color::rgb(0, 122, 255);
}

void View::setTintColor(std::optional<Color> color) { tintColor_ = color; }

bool View::isVisibleInTree() const {
    for (const View* v = this; v; v = v->superview_) {
        if (v->hidden_ || v->alpha_ <= 0.01) return false;
    }
    return true;
}

void View::setNeedsDisplay() {
    ++displayRequests_;
    needsDisplay_ = true;
    scheduleLayoutPass();
}

void View::displayIfNeeded() { LayoutPass::display(this); }

// ---- identity

std::shared_ptr<View> View::viewWithTag(int tag) {
    if (tag_ == tag) return shared_from_this();
    for (auto& subview : subviews_) {
        if (auto found = subview->viewWithTag(tag)) return found;
    }
    return nullptr;
}

std::string View::className() const { return dumpClassName(typeid(*this)); }

// ---- hierarchy

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
    if (!view || view.get() == this || isDescendantOf(view.get())) return;
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        size_t from = static_cast<size_t>(it - subviews_.begin());
        subviews_.erase(it);
        if (index > from) --index;
        subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
        return;
    }
    std::shared_ptr<View> keep = view;
    view->removeFromSuperview();
    attachSubview(view, std::min(index, subviews_.size()));
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling) {
    int index = sibling && sibling->superview_ == this ? sibling->indexInSuperview() : 0;
    insertSubview(view, static_cast<size_t>(index));
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling) {
    size_t index = sibling && sibling->superview_ == this ? sibling->indexInSuperview() + 1 : subviews_.size();
    insertSubview(view, index);
}

void View::attachSubview(const std::shared_ptr<View>& view, size_t index) {
    Window* oldWindow = view->window();
    Window* newWindow = window();
    view->willMoveToSuperview(this);
    if (oldWindow != newWindow) notifyWindowChange(view.get(), oldWindow, newWindow);
    subviews_.insert(subviews_.begin() + index, view);
    view->superview_ = this;
    didAddSubview(view.get());
    view->didMoveToSuperview();
    if (oldWindow != newWindow) notifyWindowChange(view.get(), nullptr, nullptr);
    view->setNeedsLayout();
    setNeedsLayout();
}

// Called twice around a move: first with the windows (the "will" calls), then
// with nulls (the "did" calls), each time over the whole subtree.
void View::notifyWindowChange(View* view, Window* oldWindow, Window* newWindow) {
    bool before = oldWindow || newWindow;
    if (before)
        view->willMoveToWindow(newWindow);
    else
        view->didMoveToWindow();
    auto subviews = view->subviews_;
    for (auto& subview : subviews) notifyWindowChange(subview.get(), oldWindow, newWindow);
}

void View::removeFromSuperview() {
    if (!superview_) return;
    std::shared_ptr<View> keep = weak_from_this().lock();
    View* first = firstResponder();
    if (first && (first == this || first->isDescendantOf(this))) first->resignFirstResponder();
    Window* oldWindow = window();
    superview_->willRemoveSubview(this);
    willMoveToSuperview(nullptr);
    if (oldWindow) notifyWindowChange(this, oldWindow, nullptr);
    detachFromSuperview();
    didMoveToSuperview();
    if (oldWindow) notifyWindowChange(this, nullptr, nullptr);
}

void View::detachFromSuperview() {
    View* parent = superview_;
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](auto& v) { return v.get() == this; }),
                   siblings.end());
    superview_ = nullptr;
    parent->setNeedsLayout();
}

void View::bringSubviewToFront(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [view](auto& v) { return v.get() == view; });
    if (it != subviews_.end()) std::rotate(it, it + 1, subviews_.end());
}

void View::sendSubviewToBack(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [view](auto& v) { return v.get() == view; });
    if (it != subviews_.end()) std::rotate(subviews_.begin(), it, it + 1);
}

void View::exchangeSubviews(size_t first, size_t second) {
    if (first < subviews_.size() && second < subviews_.size()) std::swap(subviews_[first], subviews_[second]);
}

bool View::isDescendantOf(const View* view) const {
    for (const View* v = this; v; v = v->superview_) {
        if (v == view) return true;
    }
    return false;
}

int View::indexInSuperview() const {
    if (!superview_) return -1;
    auto& siblings = superview_->subviews_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](auto& v) { return v.get() == this; });
    return it == siblings.end() ? -1 : static_cast<int>(it - siblings.begin());
}

View* View::rootView() {
    View* v = this;
    while (v->superview_) v = v->superview_;
    return v;
}

Window* View::window() const { return const_cast<View*>(this)->rootView()->asWindow(); }

ViewController* View::enclosingViewController() const {
    for (const View* v = this; v; v = v->superview_) {
        if (v->viewController_) return v->viewController_;
    }
    return nullptr;
}

// ---- coordinates

Point View::convertToSuperview(Point p) const {
    Point local{p.x - bounds_.midX(), p.y - bounds_.midY()};
    Point moved = transform_.apply(local);
    return {moved.x + center_.x, moved.y + center_.y};
}

Point View::convertFromSuperview(Point p) const {
    Point local = transform_.inverted().apply(Point{p.x - center_.x, p.y - center_.y});
    return {local.x + bounds_.midX(), local.y + bounds_.midY()};
}

// "Root" here is the space the root view's frame lives in (the screen), so
// points move between separate trees (windows) as well.
Point View::convertToRoot(Point p) const {
    for (const View* v = this; v; v = v->superview_) p = v->convertToSuperview(p);
    return p;
}

Point View::convertFromRoot(Point p) const {
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->superview_) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->convertFromSuperview(p);
    return p;
}

Point View::convertPointTo(Point point, const View* view) const {
    const View* target = view ? view : const_cast<View*>(this)->rootView();
    return target->convertFromRoot(convertToRoot(point));
}

Point View::convertPointFrom(Point point, const View* view) const {
    const View* source = view ? view : const_cast<View*>(this)->rootView();
    return convertFromRoot(source->convertToRoot(point));
}

namespace {

template <typename Convert>
Rect convertCorners(const Rect& r, Convert convert) {
    Point corners[4] = {convert(Point{r.minX(), r.minY()}), convert(Point{r.maxX(), r.minY()}),
                        convert(Point{r.minX(), r.maxY()}), convert(Point{r.maxX(), r.maxY()})};
    return boundingRect(corners);
}

}  // namespace

Rect View::convertRectTo(const Rect& rect, const View* view) const {
    return convertCorners(rect, [&](Point p) { return convertPointTo(p, view); });
}

Rect View::convertRectFrom(const Rect& rect, const View* view) const {
    return convertCorners(rect, [&](Point p) { return convertPointFrom(p, view); });
}

// ---- events

View* View::hitTest(Point point) {
    if (hidden_ || alpha_ <= 0.01 || !userInteractionEnabled_ || !pointInside(point)) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View* subview = it->get();
        if (View* hit = subview->hitTest(subview->convertFromSuperview(point))) return hit;
    }
    return this;
}

bool View::pointInside(Point point) const { return bounds_.contains(point); }

// Touches a view does not handle go up the tree, as with any responder.
void View::touchesBegan(const TouchList& touches, const Event& event) {
    if (superview_) superview_->touchesBegan(touches, event);
}

void View::touchesMoved(const TouchList& touches, const Event& event) {
    if (superview_) superview_->touchesMoved(touches, event);
}

void View::touchesEnded(const TouchList& touches, const Event& event) {
    if (superview_) superview_->touchesEnded(touches, event);
}

void View::touchesCancelled(const TouchList& touches, const Event& event) {
    if (superview_) superview_->touchesCancelled(touches, event);
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    if (!recognizer || recognizer->view() == this) return;
    if (View* old = recognizer->view()) old->removeGestureRecognizer(recognizer.get());
    gestureRecognizers_.push_back(recognizer);
    recognizer->setView(this);
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    auto it = std::find_if(gestureRecognizers_.begin(), gestureRecognizers_.end(),
                           [recognizer](auto& r) { return r.get() == recognizer; });
    if (it == gestureRecognizers_.end()) return;
    auto keep = *it;
    gestureRecognizers_.erase(it);
    keep->setView(nullptr);
}

// ---- first responder

bool View::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    View* current = firstResponder();
    if (current == this) return true;
    if (current && !current->resignFirstResponder()) return false;
    gFirstResponder = weak_from_this();
    return true;
}

bool View::resignFirstResponder() {
    if (firstResponder() == this) gFirstResponder.reset();
    return true;
}

bool View::isFirstResponder() const { return firstResponder() == this; }

View* View::firstResponder() { return gFirstResponder.lock().get(); }

bool View::endEditing(bool force) {
    View* current = firstResponder();
    if (!current || !current->isDescendantOf(this)) return false;
    bool resigned = current->resignFirstResponder();
    if (!resigned && force) gFirstResponder.reset();
    return resigned || force;
}

// ---- layout

void View::setNeedsLayout() {
    needsLayout_ = true;
    scheduleLayoutPass();
}

void View::scheduleLayoutPass() {
    if (window()) LayoutPass::schedule(rootView());
}

void View::layoutIfNeeded() {
    // Constraints of a view are solved by its superview, so start from the
    // highest ancestor that is waiting for a pass.
    View* start = this;
    for (View* v = superview_; v; v = v->superview_) {
        if (v->needsLayout_) start = v;
    }
    LayoutPass::run(start);
}

void View::layoutSubviews() { LayoutPass::solveConstraintsOfSubviews(this); }

Size View::sizeThatFits(Size) const { return bounds_.size; }

void View::sizeToFit() { setSize(sizeThatFits(bounds_.size)); }

void View::invalidateIntrinsicContentSize() {
    if (superview_) superview_->setNeedsLayout();
}

// ---- dump

void View::describe(std::vector<std::string>& words) const {
    if (hidden_) words.push_back("hidden");
    if (alpha_ != 1) words.push_back("alpha=" + dumpNumber(alpha_));
    if (tag_ != 0) words.push_back("tag=" + std::to_string(tag_));
    if (!backgroundColor_.isClear()) words.push_back("bg=" + backgroundColor_.hexString());
    if (layer_.cornerRadius() > 0) words.push_back("corner=" + dumpNumber(layer_.cornerRadius()));
    if (layer_.borderWidth() > 0) {
        words.push_back("border=" + dumpNumber(layer_.borderWidth()) + layer_.borderColor().hexString());
    }
}

}  // namespace ui

// ---- constraints

namespace ui {

void View::makeConstraints(const std::function<void(ConstraintMaker&)>& block) {
    ConstraintMaker maker(*this);
    block(maker);
    for (auto& constraint : maker.build()) addConstraint(constraint);
}

void View::remakeConstraints(const std::function<void(ConstraintMaker&)>& block) {
    std::erase_if(constraints_, [](auto& c) { return c->madeByMaker(); });
    makeConstraints(block);
}

void View::updateConstraintsWith(const std::function<void(ConstraintMaker&)>& block) {
    ConstraintMaker maker(*this);
    block(maker);
    for (auto& constraint : maker.build()) {
        auto existing = std::find_if(constraints_.begin(), constraints_.end(),
                                     [&](auto& c) { return c->isSimilarTo(*constraint); });
        if (existing == constraints_.end())
            addConstraint(constraint);
        else
            (*existing)->setConstant(constraint->constant());
    }
    if (superview_) superview_->setNeedsLayout();
}

void View::removeConstraints() {
    constraints_.clear();
    if (superview_) superview_->setNeedsLayout();
}

void View::addConstraint(const std::shared_ptr<LayoutConstraint>& constraint) {
    if (!constraint) return;
    // A constraint added to a superview belongs to the view it constrains.
    if (constraint->firstItem() != this) {
        if (constraint->firstItem()) constraint->firstItem()->addConstraint(constraint);
        return;
    }
    constraints_.push_back(constraint);
    if (superview_) superview_->setNeedsLayout();
}

void View::addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (auto& constraint : constraints) addConstraint(constraint);
}

void View::removeConstraint(const LayoutConstraint* constraint) {
    if (!constraint) return;
    if (constraint->firstItem() && constraint->firstItem() != this) {
        constraint->firstItem()->removeConstraint(constraint);
        return;
    }
    std::erase_if(constraints_, [constraint](auto& c) { return c.get() == constraint; });
    if (superview_) superview_->setNeedsLayout();
}

void View::removeConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (auto& constraint : constraints) removeConstraint(constraint.get());
}

void View::setNeedsUpdateConstraints() {
    needsUpdateConstraints_ = true;
    setNeedsLayout();
}

void View::updateConstraintsIfNeeded() { LayoutPass::updateConstraints(this); }

}  // namespace ui
