#include "platform/ui/LongPressGestureRecognizer.h"

#include <cmath>

#include "platform/ui/Touch.h"

namespace ui {

void LongPressGestureRecognizer::touchesBegan(const TouchList& touches) {
    if (static_cast<int>(numberOfTouches()) > touchesRequired_) {
        cancelTimer(pressTimer_);
        setState(GestureState::Failed);
        return;
    }
    if (pressTimer_ != 0) return;
    start_ = touches.front()->locationInRoot();
    pressTimer_ = startTimer(minimumPressDuration_, [](GestureRecognizer& self) {
        auto& press = static_cast<LongPressGestureRecognizer&>(self);
        press.pressTimer_ = 0;
        if (press.state() == GestureState::Possible &&
            static_cast<int>(press.numberOfTouches()) == press.touchesRequired_) {
            press.setState(GestureState::Began);
        }
    });
}

void LongPressGestureRecognizer::touchesMoved(const TouchList& touches) {
    if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
        return;
    }
    Point p = touches.front()->locationInRoot();
    if (std::hypot(p.x - start_.x, p.y - start_.y) > allowableMovement_) {
        cancelTimer(pressTimer_);
        setState(GestureState::Failed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const TouchList&) {
    cancelTimer(pressTimer_);
    bool active = state() == GestureState::Began || state() == GestureState::Changed;
    setState(active ? GestureState::Ended : GestureState::Failed);
}

void LongPressGestureRecognizer::reset() {
    GestureRecognizer::reset();
    cancelTimer(pressTimer_);
}

}  // namespace ui
