#include "platform/ui/PinchGestureRecognizer.h"

#include <cmath>

#include "platform/ui/Touch.h"

namespace ui {

double PinchGestureRecognizer::spread() const {
    if (touches().size() < 2) return 0;
    Point a = touches()[0]->locationInRoot(), b = touches()[1]->locationInRoot();
    return std::hypot(a.x - b.x, a.y - b.y);
}

void PinchGestureRecognizer::setScale(double scale) {
    if (scale <= 0) return;
    double now = spread();
    if (now > 0) baseSpread_ = now / scale;
    scale_ = scale;
}

void PinchGestureRecognizer::touchesBegan(const TouchList& touches) {
    if (numberOfTouches() > 2) {
        bool active = state() == GestureState::Began || state() == GestureState::Changed;
        setState(active ? GestureState::Ended : GestureState::Failed);
        return;
    }
    if (numberOfTouches() == 2) {
        startSpread_ = baseSpread_ = spread();
        lastTime_ = touches.front()->timestamp();
    }
}

void PinchGestureRecognizer::touchesMoved(const TouchList& touches) {
    if (numberOfTouches() != 2 || baseSpread_ <= 0) return;
    double now = spread();
    double newScale = now / baseSpread_;
    double time = touches.front()->timestamp();
    if (time > lastTime_) velocity_ = (newScale - scale_) / (time - lastTime_);
    lastTime_ = time;
    scale_ = newScale;
    if (state() == GestureState::Possible) {
        if (std::fabs(now - startSpread_) >= kHysteresis) setState(GestureState::Began);
        return;
    }
    if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Changed);
}

void PinchGestureRecognizer::touchesEnded(const TouchList&) {
    bool active = state() == GestureState::Began || state() == GestureState::Changed;
    setState(active ? GestureState::Ended : GestureState::Failed);
}

void PinchGestureRecognizer::reset() {
    GestureRecognizer::reset();
    startSpread_ = baseSpread_ = 0;
    scale_ = 1;
    velocity_ = 0;
}

}  // namespace ui
