#include "platform/ui/TapGestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Touch.h"

namespace ui {

void TapGestureRecognizer::touchesBegan(const TouchList& touches) {
    cancelTimer(waitTimer_);
    if (fingersDown_ == 0) start_ = touches.front()->locationInRoot();
    fingersDown_ += static_cast<int>(touches.size());
    maxFingers_ = std::max(maxFingers_, fingersDown_);
    if (maxFingers_ > touchesRequired_) fail();
}

void TapGestureRecognizer::touchesMoved(const TouchList& touches) {
    for (auto& t : touches) {
        Point p = t->locationInRoot();
        if (std::hypot(p.x - start_.x, p.y - start_.y) > kAllowableMovement) {
            fail();
            return;
        }
    }
}

void TapGestureRecognizer::touchesEnded(const TouchList& touches) {
    fingersDown_ = std::max(0, fingersDown_ - static_cast<int>(touches.size()));
    if (fingersDown_ > 0) return;
    if (maxFingers_ != touchesRequired_) {
        fail();
        return;
    }
    maxFingers_ = 0;
    if (++taps_ >= tapsRequired_) {
        setState(GestureState::Ended);
        return;
    }
    waitTimer_ =
        startTimer(kTapInterval, [](GestureRecognizer& self) { static_cast<TapGestureRecognizer&>(self).fail(); });
}

void TapGestureRecognizer::fail() {
    cancelTimer(waitTimer_);
    if (state() == GestureState::Possible) setState(GestureState::Failed);
}

void TapGestureRecognizer::reset() {
    GestureRecognizer::reset();
    cancelTimer(waitTimer_);
    taps_ = 0;
    fingersDown_ = 0;
    maxFingers_ = 0;
}

}  // namespace ui
