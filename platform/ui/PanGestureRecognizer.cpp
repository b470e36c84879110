#include "platform/ui/PanGestureRecognizer.h"

#include <cmath>

#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace ui {

Point PanGestureRecognizer::centroid() const {
    Point sum;
    for (auto& t : touches()) {
        sum.x += t->locationInRoot().x;
        sum.y += t->locationInRoot().y;
    }
    double n = touches().empty() ? 1 : static_cast<double>(touches().size());
    return {sum.x / n, sum.y / n};
}

Point PanGestureRecognizer::toView(Point rootPoint, const View* view) const {
    if (!view || touches().empty()) return rootPoint;
    View* touched = touches().front()->view();
    if (!touched) return rootPoint;
    return view->convertPointFrom(rootPoint, touched->rootView());
}

void PanGestureRecognizer::touchesBegan(const TouchList& touches) {
    if (static_cast<int>(numberOfTouches()) > maximumTouches_) {
        setState(state() == GestureState::Possible ? GestureState::Failed : GestureState::Ended);
        return;
    }
    start_ = current_ = centroid();
    velocity_ = {};
    lastTime_ = touches.front()->timestamp();
}

void PanGestureRecognizer::touchesMoved(const TouchList& touches) {
    Point now = centroid();
    double time = touches.front()->timestamp();
    double dt = time - lastTime_;
    if (dt > 0) velocity_ = {(now.x - current_.x) / dt, (now.y - current_.y) / dt};
    current_ = now;
    lastTime_ = time;
    if (state() == GestureState::Possible) {
        bool enoughFingers = static_cast<int>(numberOfTouches()) >= minimumTouches_;
        if (enoughFingers && std::hypot(now.x - start_.x, now.y - start_.y) >= kHysteresis) {
            setState(GestureState::Began);
        }
        return;
    }
    if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Changed);
}

void PanGestureRecognizer::touchesEnded(const TouchList& touches) {
    if (numberOfTouches() > touches.size()) return;  // fingers remain
    bool active = state() == GestureState::Began || state() == GestureState::Changed;
    setState(active ? GestureState::Ended : GestureState::Failed);
}

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    start_ = current_ = velocity_ = {};
}

Point PanGestureRecognizer::translationInView(const View* view) const {
    Point a = toView(start_, view), b = toView(current_, view);
    return {b.x - a.x, b.y - a.y};
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view) {
    // Move the start so the current point sits at the given translation.
    Point now = toView(current_, view);
    Point wantedStart{now.x - translation.x, now.y - translation.y};
    if (!view || touches().empty() || !touches().front()->view()) {
        start_ = wantedStart;
        return;
    }
    start_ = view->convertPointTo(wantedStart, touches().front()->view()->rootView());
}

Point PanGestureRecognizer::velocityInView(const View* view) const {
    Point a = toView({0, 0}, view), b = toView(velocity_, view);
    return {b.x - a.x, b.y - a.y};
}

}  // namespace ui
