#include "platform/ui/GestureRecognizer.h"

#include <algorithm>

#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

bool isTerminal(GestureState s) {
    return s == GestureState::Ended || s == GestureState::Cancelled || s == GestureState::Failed;
}

}  // namespace

GestureRecognizer::GestureRecognizer(Action action) { addTarget(nullptr, std::move(action)); }

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addTarget(const void* target, Action action) {
    if (action) targets_.push_back({target, std::move(action)});
}

void GestureRecognizer::removeTarget(const void* target) {
    std::erase_if(targets_, [target](auto& t) { return t.target == target; });
}

void GestureRecognizer::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!enabled) {
        if (state_ == GestureState::Began || state_ == GestureState::Changed) applyState(GestureState::Cancelled);
        reset();
    }
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
    if (!other || other.get() == this) return;
    requiredToFail_.push_back(other);
    other->dependents_.push_back(weak_from_this());
}

Point GestureRecognizer::locationInView(const View* view) const {
    if (touches_.empty()) {
        auto root = lastRoot_.lock();
        return view && root ? view->convertPointFrom(lastLocationInRoot_, root.get()) : lastLocationInRoot_;
    }
    Point sum;
    for (auto& t : touches_) {
        Point p = t->locationInView(view);
        sum.x += p.x;
        sum.y += p.y;
    }
    double n = static_cast<double>(touches_.size());
    return {sum.x / n, sum.y / n};
}

// ---- fed by the dispatcher

void GestureRecognizer::beginTouches(const TouchList& touches) {
    if (!enabled_ || isTerminal(state_) || isWaitingForFailure()) return;
    tracking_ = true;
    for (auto& t : touches) {
        if (std::find(touches_.begin(), touches_.end(), t) == touches_.end()) touches_.push_back(t);
    }
    touchesBegan(touches);
}

void GestureRecognizer::moveTouches(const TouchList& touches) {
    if (!enabled_ || isTerminal(state_) || isWaitingForFailure() || touches_.empty()) return;
    touchesMoved(touches);
}

void GestureRecognizer::endTouches(const TouchList& touches) {
    if (touches_.empty()) return;
    if (enabled_ && !isTerminal(state_) && !isWaitingForFailure()) touchesEnded(touches);
    Point sum;
    for (auto& t : touches_) {
        sum.x += t->locationInRoot().x;
        sum.y += t->locationInRoot().y;
        if (auto v = t->view()) lastRoot_ = v->rootView()->weak_from_this();
    }
    lastLocationInRoot_ = {sum.x / touches_.size(), sum.y / touches_.size()};
    std::erase_if(touches_, [&](auto& t) { return std::find(touches.begin(), touches.end(), t) != touches.end(); });
}

void GestureRecognizer::cancelTouches(const TouchList& touches) {
    if (touches_.empty()) return;
    if (enabled_ && !isTerminal(state_) && !isWaitingForFailure()) touchesCancelled(touches);
    std::erase_if(touches_, [&](auto& t) { return std::find(touches.begin(), touches.end(), t) != touches.end(); });
}

void GestureRecognizer::touchesCancelled(const TouchList&) {
    bool active = state_ == GestureState::Began || state_ == GestureState::Changed;
    setState(active ? GestureState::Cancelled : GestureState::Failed);
}

void GestureRecognizer::finishSequence() {
    touches_.clear();
    if (isTerminal(state_) && !isWaitingForFailure()) reset();
}

void GestureRecognizer::failIfPossible() {
    if (state_ != GestureState::Possible) return;
    deferred_ = GestureState::Possible;
    applyState(GestureState::Failed);
}

void GestureRecognizer::reset() {
    state_ = GestureState::Possible;
    deferred_ = GestureState::Possible;
    recognized_ = false;
    tracking_ = false;
    touches_.clear();
}

// ---- state machine

void GestureRecognizer::setState(GestureState state) {
    bool recognizing =
        state == GestureState::Began || (state == GestureState::Ended && state_ == GestureState::Possible);
    if (recognizing) {
        if (delegate_ && !delegate_->gestureRecognizerShouldBegin(*this)) {
            applyState(GestureState::Failed);
            return;
        }
        if (requirementsPending()) {
            deferred_ = state;
            return;
        }
        for (auto& weak : requiredToFail_) {
            auto other = weak.lock();
            if (other && other->recognized_) {
                applyState(GestureState::Failed);
                return;
            }
        }
    }
    applyState(state);
}

void GestureRecognizer::applyState(GestureState state) {
    std::shared_ptr<GestureRecognizer> keep = weak_from_this().lock();
    bool wasPossible = state_ == GestureState::Possible;
    state_ = state;
    if (state == GestureState::Began || state == GestureState::Changed || state == GestureState::Ended) {
        recognized_ = true;
    }
    if (state != GestureState::Failed) fireActions();
    if (state == GestureState::Failed || (wasPossible && recognized_)) notifyDependents();
    if (isTerminal(state) && touches_.empty()) reset();
}

void GestureRecognizer::fireActions() {
    auto targets = targets_;
    for (auto& t : targets) t.action(*this);
}

bool GestureRecognizer::requirementsPending() const {
    return std::any_of(requiredToFail_.begin(), requiredToFail_.end(), [](auto& weak) {
        auto other = weak.lock();
        return other && other->enabled_ && other->tracking_ && other->state_ == GestureState::Possible;
    });
}

void GestureRecognizer::notifyDependents() {
    bool failed = state_ == GestureState::Failed;
    auto dependents = dependents_;
    for (auto& weak : dependents) {
        auto dependent = weak.lock();
        if (!dependent) continue;
        if (failed)
            dependent->otherDidFail();
        else
            dependent->otherDidRecognize();
    }
}

void GestureRecognizer::otherDidFail() {
    if (!isWaitingForFailure() || requirementsPending()) return;
    GestureState held = deferred_;
    deferred_ = GestureState::Possible;
    setState(held);
}

void GestureRecognizer::otherDidRecognize() {
    if (isWaitingForFailure() || (state_ == GestureState::Possible && tracking_)) {
        deferred_ = GestureState::Possible;
        applyState(GestureState::Failed);
    }
}

foundation::RunLoop::TimerId GestureRecognizer::startTimer(double seconds,
                                                           std::function<void(GestureRecognizer&)> fire) {
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    return foundation::RunLoop::main().after(seconds, [weak, fire = std::move(fire)] {
        if (auto self = weak.lock()) fire(*self);
    });
}

void GestureRecognizer::cancelTimer(foundation::RunLoop::TimerId& id) {
    if (id) foundation::RunLoop::main().cancel(id);
    id = 0;
}

}  // namespace ui
