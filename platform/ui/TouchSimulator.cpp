#include "platform/ui/TouchSimulator.h"

#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

double now() { return foundation::Clock::nowSeconds(); }

}  // namespace

TouchSimulator::TouchSimulator(std::shared_ptr<View> root) : root_(std::move(root)) {}

View* TouchSimulator::hitTest(Point point) const {
    root_->layoutIfNeeded();
    return root_->hitTest(point);
}

void TouchSimulator::send() {
    TouchList all;
    for (auto& [id, touch] : fingers_) all.push_back(touch);
    if (all.empty()) return;
    Application::shared().sendEvent(Event(all, now()));
    // The next event sees the others as still.
    for (auto& touch : all) {
        if (touch->phase() == TouchPhase::Began || touch->phase() == TouchPhase::Moved) {
            touch->update(TouchPhase::Stationary, touch->locationInRoot(), touch->timestamp());
        }
    }
}

void TouchSimulator::wait(double seconds) {
    if (seconds > 0 && foundation::Clock::isVirtual()) foundation::RunLoop::main().advance(seconds);
}

int TouchSimulator::touchDown(Point point) {
    View* hit = hitTest(point);
    if (!hit) return -1;
    double t = now();
    bool repeat = lastTapTime_ >= 0 && t - lastTapTime_ <= kTapInterval &&
                  std::hypot(point.x - lastTapPoint_.x, point.y - lastTapPoint_.y) <= 45;
    tapCount_ = repeat ? tapCount_ + 1 : 1;
    int finger = nextFinger_++;
    fingers_[finger] = std::make_shared<Touch>(hit->weak_from_this(), point, t, tapCount_);
    send();
    return finger;
}

void TouchSimulator::moveTo(int finger, Point point) {
    auto it = fingers_.find(finger);
    if (it == fingers_.end()) return;
    it->second->update(TouchPhase::Moved, point, now());
    send();
}

void TouchSimulator::touchUp(int finger) {
    auto it = fingers_.find(finger);
    if (it == fingers_.end()) return;
    it->second->update(TouchPhase::Ended, it->second->locationInRoot(), now());
    lastTapPoint_ = it->second->locationInRoot();
    lastTapTime_ = now();
    send();
    forget(finger);
}

void TouchSimulator::cancel(int finger) {
    auto it = fingers_.find(finger);
    if (it == fingers_.end()) return;
    it->second->update(TouchPhase::Cancelled, it->second->locationInRoot(), now());
    send();
    forget(finger);
}

void TouchSimulator::forget(int finger) { fingers_.erase(finger); }

bool TouchSimulator::tap(Point point) {
    int finger = touchDown(point);
    if (finger < 0) return false;
    wait(0.05);
    touchUp(finger);
    return true;
}

bool TouchSimulator::doubleTap(Point point) {
    if (!tap(point)) return false;
    wait(0.1);
    return tap(point);
}

bool TouchSimulator::longPress(Point point, double seconds) {
    int finger = touchDown(point);
    if (finger < 0) return false;
    wait(seconds);
    touchUp(finger);
    return true;
}

bool TouchSimulator::drag(Point from, Point to, int steps, double seconds) {
    int finger = touchDown(from);
    if (finger < 0) return false;
    steps = steps < 1 ? 1 : steps;
    for (int i = 1; i <= steps; ++i) {
        wait(seconds / steps);
        double f = static_cast<double>(i) / steps;
        moveTo(finger, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    }
    touchUp(finger);
    return true;
}

bool TouchSimulator::pinch(Point center, double startSpread, double endSpread, int steps, double seconds) {
    auto at = [&](double spread, int side) { return Point{center.x + side * spread / 2, center.y}; };
    int a = touchDown(at(startSpread, -1));
    if (a < 0) return false;
    int b = touchDown(at(startSpread, 1));
    if (b < 0) {
        touchUp(a);
        return false;
    }
    steps = steps < 1 ? 1 : steps;
    for (int i = 1; i <= steps; ++i) {
        wait(seconds / steps);
        double spread = startSpread + (endSpread - startSpread) * i / steps;
        fingers_[a]->update(TouchPhase::Moved, at(spread, -1), now());
        fingers_[b]->update(TouchPhase::Moved, at(spread, 1), now());
        send();
    }
    fingers_[a]->update(TouchPhase::Ended, fingers_[a]->locationInRoot(), now());
    fingers_[b]->update(TouchPhase::Ended, fingers_[b]->locationInRoot(), now());
    send();
    forget(a);
    forget(b);
    return true;
}

}  // namespace ui
