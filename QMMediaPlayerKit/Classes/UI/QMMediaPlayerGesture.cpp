#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerGesture.h"

#include <cmath>

#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerGestureDelegate.h"
#include "platform/ui/Event.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"

namespace {

// The one moving touch of the event, or null when the event has more
// touches or its touch rests.
const ui::Touch* singleMovingTouch(const ui::Event& event) {
    const auto& touches = event.allTouches();
    if (touches.size() != 1 || touches.front()->phase() == ui::TouchPhase::Stationary) return nullptr;
    return touches.front().get();
}

}  // namespace

void QMMediaPlayerGesture::setParentView(ui::View* view) {
    if (!parentView_) parentView_ = view;
}

void QMMediaPlayerGesture::mediaPlayerViewTouchesBegan(const ui::TouchList&, const ui::Event& event) {
    if (event.allTouches().size() > 1) {
        isAvailable_ = false;
        return;
    }
    if (!singleMovingTouch(event)) return;
    isAvailable_ = true;
    moveNumbers_ = 0;
    const ui::Rect screen = ui::Screen::main().bounds();
    parentViewWidth_ = screen.size.width;
    parentViewHeight_ = screen.size.height;
}

void QMMediaPlayerGesture::mediaPlayerViewTouchesMoved(const ui::TouchList&, const ui::Event& event) {
    if (!isAvailable_) return;
    ++moveNumbers_;
    const ui::Touch* touch = singleMovingTouch(event);
    if (!touch) return;
    const ui::Point current = touch->locationInView(parentView_);
    const ui::Point previous = touch->previousLocationInView(parentView_);
    const double dx = std::fabs(current.x - previous.x);
    const double dy = std::fabs(current.y - previous.y);
    if (2 * dy < dx && !isVolumeType_) {
        moveHorizontally(dx, current.x < previous.x);
    } else if (dy > 2 * dx && !isScheduleType_) {
        moveVertically(dy, current.y >= previous.y);
    }
}

void QMMediaPlayerGesture::moveHorizontally(double dx, bool towardsEarlier) {
    if (moveNumbers_ <= kIgnoredScheduleMoves) return;
    double share = 0;
    // A zero-sized screen gives no share rather than an infinite one.
    if (dx > 0.5 && parentViewWidth_ > 0) {
        share = dx / parentViewWidth_ * (parentViewWidth_ > parentViewHeight_ ? 0.5 : 0.25);
    }
    progessType_ = kSchedule;
    isScheduleType_ = true;
    if (auto delegate = delegate_.lock()) delegate->moveScheduleWithType(towardsEarlier ? 1 : 0, float(share));
}

void QMMediaPlayerGesture::moveVertically(double dy, bool downwards) {
    if (dy <= kVolumeMoveThreshold && moveNumbers_ <= kIgnoredScheduleMoves) return;
    progessType_ = kVolume;
    isVolumeType_ = true;
    if (auto delegate = delegate_.lock()) delegate->moveVolumeWithType(downwards ? 1 : 0);
}

void QMMediaPlayerGesture::mediaPlayerViewTouchesEnded() {
    isAvailable_ = false;
    moveNumbers_ = 0;
    isScheduleType_ = false;
    isVolumeType_ = false;
    progessType_ = kNone;
    if (auto delegate = delegate_.lock()) delegate->gestureDidEndMoved();
}
