#include "platform/ui/SwipeGestureRecognizer.h"

#include <cmath>

#include "platform/ui/Touch.h"

namespace ui {

void SwipeGestureRecognizer::touchesBegan(const TouchList& touches) {
    if (static_cast<int>(numberOfTouches()) > touchesRequired_) {
        setState(GestureState::Failed);
        return;
    }
    start_ = touches.front()->locationInRoot();
    startTime_ = touches.front()->timestamp();
}

void SwipeGestureRecognizer::touchesMoved(const TouchList& touches) {
    const Touch& t = *touches.front();
    if (t.timestamp() - startTime_ > kMaximumDuration) {
        setState(GestureState::Failed);
        return;
    }
    double dx = t.locationInRoot().x - start_.x, dy = t.locationInRoot().y - start_.y;
    double along = std::fmax(std::fabs(dx), std::fabs(dy));
    if (along < kMinimumDistance) return;
    bool horizontal = std::fabs(dx) >= std::fabs(dy);
    double sideways = horizontal ? std::fabs(dy) : std::fabs(dx);
    unsigned moved = horizontal ? (dx > 0 ? SwipeDirection::Right : SwipeDirection::Left)
                                : (dy > 0 ? SwipeDirection::Down : SwipeDirection::Up);
    if (sideways * 2 > along || !(moved & direction_) || static_cast<int>(numberOfTouches()) != touchesRequired_) {
        setState(GestureState::Failed);
        return;
    }
    setState(GestureState::Ended);
}

void SwipeGestureRecognizer::touchesEnded(const TouchList&) {
    if (state() == GestureState::Possible) setState(GestureState::Failed);
}

}  // namespace ui
